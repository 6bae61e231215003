// The waits after a busy lock or open on Windows. The program's handles are synchronous, so a
// lock request cannot be given a time limit; instead the wait asks again every few
// milliseconds, without waiting, until what was busy is free or the time is up.
// - A region: a lock of it through the handle (shared for a shared request), kept when granted, so
// the region is this node's
//   the moment it is free; the attempt that follows finds it taken already (Windows refuses a
//   handle a second lock on bytes it holds, so the file services remember it).
// - An open: an open of the file as the refused one asked (without creating it), with its
//   sharing claim, closed at once when both are granted (also at the first look: the refusing
//   open went before the wait began). Only a sharing violation or a refused claim is an open
//   to wait for; any other refusal has nothing to end on and is waited out.
#include <windows.h>

#include <string>

#include "platform/busy_wait.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/win32/dos_files_win32.h"
#include "platform/win32/dos_name_win32.h"
#include "platform/win32/sharing_win32.h"

namespace korvel::platform {
namespace {

constexpr DWORD kPollMs = 5;

// Milliseconds on the performance counter: the process's own clock, the same that Sleep
// measures its waits with.
ULONGLONG NowMs() {
  LARGE_INTEGER count{}, frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<ULONGLONG>(count.QuadPart / (frequency.QuadPart / 1000));
}

// Sleeps `kPollMs` or until `deadline`, whichever is sooner; false once the deadline has
// passed.
bool PauseUntil(ULONGLONG deadline) {
  ULONGLONG now = NowMs();
  if (now >= deadline) return false;
  Sleep(static_cast<DWORD>(deadline - now < kPollMs ? deadline - now : kPollMs));
  return true;
}

void SleepFor(uint32_t milliseconds) { Sleep(milliseconds); }

// How the probe of a refused open came out.
enum class Probe { Granted, Refused, Lasting };

// The probe open of the file at `path` as an open with `mode` makes it, let go at once.
Probe ProbeOpen(const std::wstring& path, uint8_t mode, const SharingClaim& claim) {
  HANDLE probe = OpenTakingPart(path, mode);
  if (probe == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_SHARING_VIOLATION ? Probe::Refused : Probe::Lasting;
  // Unless the file services refuse the file itself (read-only, which the host need not
  // enforce), and then there is nothing to end on.
  Probe outcome = Probe::Lasting;
  if (TakesOpen(probe, mode)) {
    const bool writes = (DesiredAccessOf(mode) & GENERIC_WRITE) != 0;
    const uint16_t code = ClaimSharing(probe, writes, claim);
    outcome = code == kDosOk          ? Probe::Granted
              : code == kAccessDenied ? Probe::Refused
                                      : Probe::Lasting;
  }
  CloseHandle(probe);
  return outcome;
}

}  // namespace

namespace {

// `flags` without LOCKFILE_EXCLUSIVE_LOCK asks for a shared lock, which other shared locks
// leave in.
void WaitForRegionLock(uint16_t handle, uint32_t offset, uint32_t length, DWORD flags,
                       uint32_t milliseconds) {
  const ULONGLONG deadline = NowMs() + milliseconds;
  HANDLE host = HostHandleOf(handle);
  if (host == INVALID_HANDLE_VALUE || length == 0) return SleepFor(milliseconds);
  for (;;) {
    OVERLAPPED at{};
    at.Offset = offset;
    if (LockFileEx(host, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &at)) {
      NoteWaitLock(handle, offset, length);
      return;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) return SleepFor(milliseconds);
    if (!PauseUntil(deadline)) return;
  }
}

}  // namespace

void HostWaitForRegion(uint16_t handle, uint32_t offset, uint32_t length, uint32_t milliseconds) {
  WaitForRegionLock(handle, offset, length, LOCKFILE_EXCLUSIVE_LOCK, milliseconds);
}

void HostWaitForSharedRegion(uint16_t handle, uint32_t offset, uint32_t length,
                             uint32_t milliseconds) {
  WaitForRegionLock(handle, offset, length, 0, milliseconds);
}

void HostWaitForOpen(std::string_view dosName, uint8_t openMode, bool create,
                     uint32_t milliseconds) {
  const ULONGLONG deadline = NowMs() + milliseconds;
  if (IsDeviceName(dosName)) return SleepFor(milliseconds);
  const std::wstring path = WideHostPath(dosName);
  const uint8_t mode =
      create ? static_cast<uint8_t>(kAccessReadWrite | kShareCompatibility) : openMode;
  const SharingClaim claim = ClaimOf(mode);
  for (;;) {
    // Granted, also at the first look: the open that refused the attempt has gone, if only
    // between the attempt and this wait.
    const Probe outcome = ProbeOpen(path, mode, claim);
    if (outcome == Probe::Granted) return;
    if (outcome == Probe::Lasting) break;
    if (!PauseUntil(deadline)) return;
  }
  ULONGLONG now = NowMs();
  if (now < deadline) Sleep(static_cast<DWORD>(deadline - now));
}

}  // namespace korvel::platform
