// What the Windows file services' own files share (the table of open handles and the way a
// failure is recorded), and what the host's other files of this layer need of them. A DOS
// handle indexes a small table of the host's handles, with the access each was opened with and
// the name it was opened by, for the reason of a failure (file_failure.h).
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_files.h"
#include "platform/file_failure.h"
#include "platform/sharing_claims.h"
#include "platform/win32/dos_error_win32.h"
#include "platform/win32/file_failure_win32.h"

namespace korvel::platform {

struct OpenHandle {
  HANDLE Host;
  uint8_t Access;  // kAccessRead, kAccessWrite or kAccessReadWrite
  // A region that a busy wait locked through this handle, which the attempt after the wait
  // asks for again (Windows refuses a handle a second lock on bytes it holds).
  bool WaitLocked = false;
  uint32_t WaitOffset = 0;
  uint32_t WaitLength = 0;
  std::string Path;  // the name opened
  // Written through since the open: the close flushes the file to the disk first, so that
  // what a run reports done survives a power cut. The flush takes the file's size and name
  // with it, so a create or cut that a later handle writes after is made durable by that
  // handle's close (a created file is closed and opened again before it is written).
  bool Unsynced = false;
};

// The open handles, indexed by DOS handle. Never destroyed, so a handle may still be closed
// while the program ends.
std::vector<std::optional<OpenHandle>>& Handles();

// The open handle, or null for a handle that is not open.
const OpenHandle* FindHandle(DosHandle handle);

// A DOS name ends at its first zero byte.
inline std::string_view UpToZero(std::string_view dosName) {
  if (size_t zero = dosName.find('\0'); zero != std::string_view::npos)
    return dosName.substr(0, zero);
  return dosName;
}

// Records why an operation on `path` failed and gives `code`.
inline uint16_t Failed(uint16_t code, const std::string& path, std::string reason,
                       bool final = false) {
  NoteFileFailure(path, std::move(reason), final);
  return code;
}

// Records the host's error of an operation on `path` and gives its DOS code.
inline uint16_t HostFailed(DWORD hostError, const std::string& path) {
  NoteWin32Failure(path, hostError);
  return DosErrorFromWin32(hostError);
}

// The host's handle behind a DOS handle; INVALID_HANDLE_VALUE when it is not open.
HANDLE HostHandleOf(uint16_t handle);
// A busy wait has locked the region through the handle; the next lock of exactly that region
// through it succeeds without asking the host again.
void NoteWaitLock(uint16_t handle, uint32_t offset, uint32_t length);
// The access rights of an open with this open-mode byte.
DWORD DesiredAccessOf(uint8_t openMode);
// The sharing claim of an open with this open-mode byte (sharing_claims.h).
SharingClaim ClaimOf(uint8_t openMode);
// The host open of an existing file that an open taking part in sharing makes: the access and
// share mode of the open-mode byte, and the rights its claim locks with (sharing_win32.h)
// where the host gives them. INVALID_HANDLE_VALUE with the host's error when refused.
HANDLE OpenTakingPart(const std::wstring& path, uint8_t openMode);
// A name that the program never opens: the device namespace (\\.\), or a device name that
// every directory holds (CON, NUL, COM1 ...).
bool IsDeviceName(std::string_view dosName);
// Whether the file services take an open with this open-mode byte of the file that `host` is
// open on: a plain file, and not read-only when the open writes.
bool TakesOpen(HANDLE host, uint8_t openMode);

}  // namespace korvel::platform
