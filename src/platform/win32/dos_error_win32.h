// How the Windows host's errors read as DOS error codes.
#pragma once
#include <cstdint>

namespace korvel::platform {

// The DOS code for a Windows error code (GetLastError). Windows keeps DOS's own numbers for
// 2 file not found, 3 path not found, 4 no handle left, 5 access denied, 6 invalid handle,
// 12 invalid access, 33 lock violation and 80 file exists. A sharing violation (32) is the
// busy answer that a retrying open waits on: 5. A name that cannot exist is 3; a failure with
// no DOS counterpart is critical error 12, general failure (162).
uint16_t DosErrorFromWin32(unsigned long hostError);

// The DOS code for a failed lock request: a refusal (a lock or sharing violation, or a lock
// that would have to wait) is 33, lock violation; anything else means the lock may be lost and
// reads as DosErrorFromWin32 gives it, never as a refusal.
uint16_t DosLockErrorFromWin32(unsigned long hostError);

}  // namespace korvel::platform
