/*
 * Splits a path, opens its directory part and syncs that directory once entries have changed; the
 * descriptor handed out is the caller's to close.
 */
#include "platform/linux/host_directory_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/file_failure.h"
#include "platform/linux/dos_error_linux.h"
#include "platform/linux/file_failure_linux.h"
#include "platform/linux/link_rule_linux.h"

namespace korvel::platform {

SplitPath SplitHostPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  // For "/a" the slash is at 0, and substr(0, 0) would give an empty directory name, which cannot
  // be opened.
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

int OpenDirectoryByLinkRule(const std::string& directory, uint16_t& code) {
  LinkVerdict verdict;
  int fd;
  do {
    fd = OpenByLinkRule(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, false, verdict);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
  const int err = errno;
  // Each try resets the verdict, so a refusal found here belongs to the last one.
  if (verdict.Refusal != LinkRefusal::None) {
    NoteFileFailure(verdict.LinkPath, LinkRefusalReason(verdict.Refusal), true);
    code = kAccessDenied;
  } else {
    NoteFileFailure(directory, ReasonOfErrno(err));
    // What is missing here is a directory, so ENOENT becomes the path's code.
    code = err == ENOENT ? kPathNotFound : DosErrorFromErrno(err);
  }
  return -1;
}

int SyncDirectory(int fd) {
  while (fsync(fd) != 0) {
    if (errno == EINVAL) return 0;
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace korvel::platform
