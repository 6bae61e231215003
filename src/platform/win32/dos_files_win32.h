// What the Windows host's other files of this layer share with its file services.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sharing_claims.h"

namespace korvel::platform {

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
