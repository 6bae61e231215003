// The replacing rename on Linux: both directories opened by the link rule (link_rule_linux.h),
// the names changed by renameat(2) on those descriptors, so that no link swapped in between
// is followed, and the directory synced, so that the new name survives a power cut.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_name.h"
#include "platform/file_failure.h"
#include "platform/linux/dos_error_linux.h"
#include "platform/linux/file_failure_linux.h"
#include "platform/linux/link_rule_linux.h"

namespace korvel::platform {
namespace {

struct SplitPath {
  std::string Directory;
  std::string Leaf;
};

SplitPath Split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The directory's descriptor, or -1 with `code` set and the failure noted.
int OpenDirectory(const std::string& directory, uint16_t& code) {
  LinkVerdict verdict;
  int fd;
  do {
    fd = OpenByLinkRule(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, false, verdict);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
  const int err = errno;
  if (verdict.Refusal != LinkRefusal::None) {
    NoteFileFailure(verdict.LinkPath, LinkRefusalReason(verdict.Refusal), true);
    code = kAccessDenied;
  } else {
    NoteFileFailure(directory, ReasonOfErrno(err));
    code = err == ENOENT ? kPathNotFound : DosErrorFromErrno(err);
  }
  return -1;
}

// fsync(2) of a directory: 0 or the errno. A file system that has nothing to sync with
// (EINVAL) keeps nothing in memory that a cut could lose.
int SyncDirectory(int fd) {
  while (fsync(fd) != 0) {
    if (errno == EINVAL) return 0;
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

uint16_t DosRenameReplacing(std::string_view from, std::string_view to) {
  const std::string fromPath = HostPath(from);
  const std::string toPath = HostPath(to);
  const SplitPath source = Split(fromPath);
  const SplitPath target = Split(toPath);
  if (source.Leaf.empty() || target.Leaf.empty()) {
    NoteFileFailure(source.Leaf.empty() ? fromPath : toPath, ReasonOfErrno(ENOENT));
    return kFileNotFound;
  }

  uint16_t code = kDosOk;
  const int sourceDir = OpenDirectory(source.Directory, code);
  if (sourceDir < 0) return code;
  const bool sameDirectory = source.Directory == target.Directory;
  const int targetDir = sameDirectory ? sourceDir : OpenDirectory(target.Directory, code);
  if (targetDir < 0) {
    close(sourceDir);
    return code;
  }
  if (renameat(sourceDir, source.Leaf.c_str(), targetDir, target.Leaf.c_str()) != 0) {
    const int err = errno;
    NoteFileFailure(err == ENOENT ? fromPath : toPath, ReasonOfErrno(err));
    code = DosErrorFromErrno(err);
  } else if (int err = SyncDirectory(targetDir); err != 0) {
    NoteFileFailure(target.Directory, ReasonOfErrno(err));
    code = DosErrorFromErrno(err);
  }
  if (!sameDirectory) close(targetDir);
  close(sourceDir);
  return code;
}

}  // namespace korvel::platform
