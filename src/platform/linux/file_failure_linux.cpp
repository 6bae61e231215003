// The words come from the C library's table of error descriptions (strerrordesc_np), not from
// strerror, whose texts follow the locale: the standard error line reads alike on every
// machine, and a board's sysop can search for it.
#include "platform/linux/file_failure_linux.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/file_failure.h"

namespace korvel::platform {

std::string ReasonOfErrno(int hostError) {
  if (const char* words = strerrordesc_np(hostError); words != nullptr) return words;
  return "host error " + std::to_string(hostError);
}

std::string NoPlainFileReason(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return ReasonOfErrno(errno);
  return NoPlainFileReason(info);
}

std::string NoPlainFileReason(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return kDirectoryNoFile;
  if (S_ISFIFO(info.st_mode)) return "a FIFO, not a file";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return kDeviceNoFile;
  if (S_ISSOCK(info.st_mode)) return "a socket, not a file";
  return "not a plain file";
}

void NoteErrnoFailure(const std::string& path, int hostError) {
  NoteFileFailure(path, ReasonOfErrno(hostError));
}

}  // namespace korvel::platform
