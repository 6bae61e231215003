// The table of open handles on Linux and the close that ends a handle: what every other file
// of the file services looks a handle up in, kept here so that a handle's life (entered by an
// open, left by its close) is in one place. Closing also sends on what the handle wrote, on a
// mount that needs it, since a close lets go of every lock the handle held.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/file_failure.h"
#include "platform/linux/cache_coherence_linux.h"
#include "platform/linux/dos_error_linux.h"
#include "platform/linux/dos_files_linux.h"
#include "platform/linux/file_failure_linux.h"

namespace korvel::platform {

std::vector<std::optional<OpenHandle>>* g_handles = nullptr;

std::vector<std::optional<OpenHandle>>& Handles() {
  if (g_handles == nullptr) g_handles = new std::vector<std::optional<OpenHandle>>();
  return *g_handles;
}

uint16_t SendBeforeRelease(OpenHandle& open, int fd) {
  if (!open.PastCache || !open.Written) return kDosOk;
  if (int err = SendWrittenData(fd); err != 0) {
    NoteErrnoFailure(open.Path, err);
    return DosErrorFromErrno(err);
  }
  open.Written = false;
  return kDosOk;
}

uint16_t DosClose(DosHandle handle) {
  OpenHandle* open = FindHandle(handle);
  if (open == nullptr) return kInvalidHandle;
  const uint16_t sent = SendBeforeRelease(*open, handle);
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
