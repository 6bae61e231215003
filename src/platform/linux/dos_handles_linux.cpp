// The table of open handles on Linux and the close that ends a handle: what every other file
// of the file services looks a handle up in, kept here so that a handle's life (entered by an
// open, left by its close) is in one place. Closing also sends on what the handle wrote, on a
// mount that needs it, since a close lets go of every lock the handle held, and syncs what the
// handle wrote: the close of a handle that wrote comes after its last unlock, so the wait for
// the disk holds no lock that another node waits on, and every file a run wrote is closed
// before the run ends.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/file_failure.h"
#include "platform/linux/cache_coherence_linux.h"
#include "platform/linux/dos_error_linux.h"
#include "platform/linux/dos_files_linux.h"
#include "platform/linux/file_failure_linux.h"
#include "platform/linux/host_directory_linux.h"
#include "platform/linux/link_rule_linux.h"

namespace korvel::platform {

std::vector<std::optional<OpenHandle>>* g_handles = nullptr;

std::vector<std::optional<OpenHandle>>& Handles() {
  if (g_handles == nullptr) g_handles = new std::vector<std::optional<OpenHandle>>();
  return *g_handles;
}

namespace {

// fdatasync(2): 0 or the errno. A file system that has nothing to sync with (EINVAL) keeps
// nothing in memory that a cut could lose.
int Sync(int fd) {
  while (fdatasync(fd) != 0) {
    if (errno == EINVAL) return 0;
    if (errno != EINTR) return errno;
  }
  return 0;
}

int SyncFolderOf(const std::string& path) {
  int fd;
  LinkVerdict verdict;
  do {
    fd = OpenByLinkRule(SplitHostPath(path).Directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, false,
                        verdict);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  const int err = SyncDirectory(fd);
  close(fd);
  return err;
}

// Files that a handle cut or made and closed without writing, by host path, each with
// whether its name is new: the next handle on the file that writes syncs them.
std::vector<std::pair<std::string, bool>>& Uncommitted() {
  static auto* files = new std::vector<std::pair<std::string, bool>>();
  return *files;
}

void NoteUncommitted(const std::string& path, bool newName) {
  for (auto& [known, isNew] : Uncommitted()) {
    if (known == path) {
      isNew = isNew || newName;
      return;
    }
  }
  Uncommitted().emplace_back(path, newName);
}

// Whether the file had a new name left to sync; forgets it.
bool TakeUncommitted(const std::string& path) {
  auto& files = Uncommitted();
  for (auto at = files.begin(); at != files.end(); ++at) {
    if (at->first == path) {
      const bool newName = at->second;
      files.erase(at);
      return newName;
    }
  }
  return false;
}

uint16_t SyncFailed(const OpenHandle& open, int err) {
  NoteErrnoFailure(open.Path, err);
  return DosErrorFromErrno(err);
}

}  // namespace

uint16_t SendBeforeRelease(OpenHandle& open, int fd) {
  if (!open.PastCache || !open.Written) return kDosOk;
  if (int err = SendWrittenData(fd); err != 0) return SyncFailed(open, err);
  open.Written = false;
  open.Unsynced = false;  // the send is a sync of the file's data
  return kDosOk;
}

uint16_t CommitWritten(OpenHandle& open, int fd) {
  if (!open.Changed) {
    if (open.Cut) NoteUncommitted(open.Path, open.NewName);
    return kDosOk;
  }
  if (open.Unsynced) {
    if (int err = Sync(fd); err != 0) return SyncFailed(open, err);
    open.Unsynced = false;
  }
  if (TakeUncommitted(open.Path) || open.NewName) {
    if (int err = SyncFolderOf(open.Path); err != 0) return SyncFailed(open, err);
    open.NewName = false;
  }
  return kDosOk;
}

uint16_t DosClose(DosHandle handle) {
  OpenHandle* open = FindHandle(handle);
  if (open == nullptr) return kInvalidHandle;
  uint16_t sent = SendBeforeRelease(*open, handle);
  if (sent == kDosOk) sent = CommitWritten(*open, handle);
  const std::string path = std::move(open->Path);
  Handles()[handle].reset();
  // The descriptor is gone even when close reports an error; it is never closed twice. A
  // close that fails (EIO from a file server) may mean that written data never arrived.
  if (close(handle) != 0 && errno != EINTR) {
    const int err = errno;
    NoteErrnoFailure(path, err);
    return DosErrorFromErrno(err);
  }
  return sent;
}

}  // namespace korvel::platform
