// Sharing claims through LockFileEx on the open's own handle, which asks for kClaimRights
// beside its access.
//
// Windows has no way to ask whether a lock would be granted; a test of a byte is an exclusive
// lock of it, let go at once. Such a lock also meets the open's own shared lock, so a byte that
// the open both claims and tests (it reads and denies read, say) is taken exclusively first,
// which tests and claims it at one stroke, and then held shared like every claim. Order, as on
// the other host: the claims first, then the tests, so that two opens racing for the file can
// at worst both fail (the caller retries), never both pass. A writable open checks under the
// guard, which it waits for briefly.
#include "platform/win32/sharing_win32.h"

#include "platform/dos_error.h"
#include "platform/win32/dos_error_win32.h"

namespace korvel::platform {
namespace {

constexpr DWORD kGuardWaitMs = 200;

OVERLAPPED At(uint64_t byte) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(byte);
  at.OffsetHigh = static_cast<DWORD>(byte >> 32);
  return at;
}

// 0 when the byte is locked, otherwise the host's error.
DWORD LockByte(HANDLE host, uint64_t byte, bool exclusive) {
  OVERLAPPED at = At(byte);
  const DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
  return LockFileEx(host, flags, 0, 1, 0, &at) ? 0 : GetLastError();
}

void UnlockByte(HANDLE host, uint64_t byte) {
  OVERLAPPED at = At(byte);
  UnlockFileEx(host, 0, 1, 0, &at);
}

bool IsConflict(DWORD error) { return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING; }

DWORD TakeGuard(HANDLE host) {
  const ULONGLONG deadline = GetTickCount64() + kGuardWaitMs;
  for (;;) {
    const DWORD error = LockByte(host, kSharingGuardByte, true);
    if (!IsConflict(error) || GetTickCount64() >= deadline) return error;
    Sleep(1);
  }
}

// Claims and tests; the guard, if any, is held by the caller. 0 or the host's error, with
// nothing claimed after an error.
DWORD ClaimAndTest(HANDLE host, const SharingClaim& claim) {
  uint64_t held[4];
  int count = 0;
  auto backOut = [&](DWORD error) {
    while (count > 0) UnlockByte(host, held[--count]);
    return error;
  };
  for (const ClaimByte& c : OwnBytes(claim)) {
    if (!c.Applies) continue;
    const bool tested = OwnsAndTests(claim, c.Byte);
    if (DWORD error = LockByte(host, c.Byte, tested); error != 0) return backOut(error);
    held[count++] = c.Byte;
    // Shared on top of the exclusive lock, which then goes (the first unlock of a byte locked
    // both ways ends the exclusive lock).
    if (tested && LockByte(host, c.Byte, false) == 0) UnlockByte(host, c.Byte);
  }
  for (const ClaimByte& t : TestedBytes(claim)) {
    if (!t.Applies || OwnsAndTests(claim, t.Byte)) continue;
    if (DWORD error = LockByte(host, t.Byte, true); error != 0) return backOut(error);
    UnlockByte(host, t.Byte);
  }
  return 0;
}

DWORD ClaimThrough(HANDLE host, bool writable, const SharingClaim& claim) {
  if (!writable) return ClaimAndTest(host, claim);
  if (DWORD error = TakeGuard(host); error != 0) return error;
  const DWORD error = ClaimAndTest(host, claim);
  UnlockByte(host, kSharingGuardByte);
  return error;
}

}  // namespace

uint16_t ClaimSharing(HANDLE host, bool writable, const SharingClaim& claim) {
  const DWORD error = ClaimThrough(host, writable, claim);
  if (error == 0) return kDosOk;
  return IsConflict(error) ? kAccessDenied : DosErrorFromWin32(error);
}

}  // namespace korvel::platform
