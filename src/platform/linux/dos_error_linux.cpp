/*
 * Host errno values become DOS codes through one switch; the lock and path variants build on it,
 * each settling a case the switch alone would misreport.
 */
#include "platform/linux/dos_error_linux.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/dos_error.h"

namespace korvel::platform {

uint16_t DosErrorFromErrno(int hostError) {
  switch (hostError) {
    case 0:
      return kDosOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kNoHandleLeft;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case EEXIST:
      return kFileExists;
    default:
      return kGeneralFailure;
  }
}

uint16_t DosLockErrorFromErrno(int hostError) {
  // Tested before the switch, which would turn EACCES into access denied and EAGAIN into general
  // failure.
  if (hostError == EAGAIN || hostError == EACCES) return kLockViolation;
  return DosErrorFromErrno(hostError);
}

uint16_t DosErrorForPath(int hostError, const std::string& hostPath) {
  uint16_t code = DosErrorFromErrno(hostError);
  if (code != kFileNotFound) return code;
  // The directory part: everything before the last slash ("" for the current directory,
  // "/" for a name in the root). A trailing slash belongs to the name.
  std::string directory = hostPath;
  while (!directory.empty() && directory.back() == '/') directory.pop_back();
  size_t slash = directory.rfind('/');
  if (slash == std::string::npos) return kFileNotFound;
  // "/data/x.dat" leaves "/data"; for "/x.dat" the slash is at 0 and one character stays, since
  // stat fails on an empty path and 2 would become 3.
  directory.resize(slash == 0 ? 1 : slash);
  struct stat info;
  // Any stat failure counts as a missing path, not only ENOENT.
  if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kPathNotFound;
  return kFileNotFound;
}

}  // namespace korvel::platform
