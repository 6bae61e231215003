// The table of open handles on Windows and the close that ends a handle: what every other file
// of the file services looks a handle up in (dos_files_win32.h), kept here so that a handle's
// life (entered by an open, left by its close) is in one place. The close of a handle that
// wrote flushes the file to the disk.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/win32/dos_files_win32.h"

namespace korvel::platform {

std::vector<std::optional<OpenHandle>>& Handles() {
  // Never destroyed, so a handle may still be closed while the program ends.
  static auto* handles = new std::vector<std::optional<OpenHandle>>();
  return *handles;
}

const OpenHandle* FindHandle(DosHandle handle) {
  const auto& handles = Handles();
  if (handle >= handles.size() || !handles[handle]) return nullptr;
  return &*handles[handle];
}

HANDLE HostHandleOf(uint16_t handle) {
  const OpenHandle* open = FindHandle(handle);
  return open == nullptr ? INVALID_HANDLE_VALUE : open->Host;
}

void NoteWaitLock(uint16_t handle, uint32_t offset, uint32_t length) {
  if (handle >= Handles().size() || !Handles()[handle]) return;
  OpenHandle& open = *Handles()[handle];
  open.WaitLocked = true;
  open.WaitOffset = offset;
  open.WaitLength = length;
}

uint16_t DosClose(DosHandle handle) {
  const OpenHandle* open = FindHandle(handle);
  if (open == nullptr) return kInvalidHandle;
  HANDLE host = open->Host;
  const std::string name = open->Path;
  const bool unsynced = open->Unsynced;
  Handles()[handle].reset();
  // The flush comes after the handle's last unlock, so no other node waits on the disk. It
  // also writes the file's entry in its folder (NTFS logs the name with the file's metadata).
  // A flush that fails is a write that failed; the handle is closed all the same.
  const DWORD flushError = unsynced && !FlushFileBuffers(host) ? GetLastError() : ERROR_SUCCESS;
  if (!CloseHandle(host)) return HostFailed(GetLastError(), name);
  if (flushError != ERROR_SUCCESS) return HostFailed(flushError, name);
  return kDosOk;
}

}  // namespace korvel::platform
