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
#include "platform/linux/host_directory_linux.h"

namespace korvel::platform {

uint16_t DosRenameReplacing(std::string_view from, std::string_view to) {
  const std::string fromPath = HostPath(from);
  const std::string toPath = HostPath(to);
  const SplitPath source = SplitHostPath(fromPath);
  const SplitPath target = SplitHostPath(toPath);
  if (source.Leaf.empty() || target.Leaf.empty()) {
    NoteFileFailure(source.Leaf.empty() ? fromPath : toPath, ReasonOfErrno(ENOENT));
    return kFileNotFound;
  }

  uint16_t code = kDosOk;
  const int sourceDir = OpenDirectoryByLinkRule(source.Directory, code);
  if (sourceDir < 0) return code;
  const bool sameDirectory = source.Directory == target.Directory;
  const int targetDir = sameDirectory ? sourceDir : OpenDirectoryByLinkRule(target.Directory, code);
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
