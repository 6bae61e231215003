// What the Windows host's other files of this layer share with its file services.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string_view>

#include "platform/sharing_claims.h"

namespace korvel::platform {

// The host's handle behind a DOS handle; INVALID_HANDLE_VALUE when it is not open.
HANDLE HostHandleOf(uint16_t handle);
// A busy wait has locked the region through the handle; the next lock of exactly that region
// through it succeeds without asking the host again.
void NoteWaitLock(uint16_t handle, uint32_t offset, uint32_t length);
// The access rights and the share mode of an open with this open-mode byte.
DWORD DesiredAccessOf(uint8_t openMode);
DWORD ShareModeOf(uint8_t openMode);
// The sharing claim of an open with this open-mode byte (sharing_claims.h).
SharingClaim ClaimOf(uint8_t openMode);
// A name that the program never opens: the device namespace (\\.\), or a device name that
// every directory holds (CON, NUL, COM1 ...).
bool IsDeviceName(std::string_view dosName);
// Whether the file services take an open with this open-mode byte of the file that `host` is
// open on: a plain file, and not read-only when the open writes.
bool TakesOpen(HANDLE host, uint8_t openMode);

}  // namespace korvel::platform
