#include "share/region_lock.h"

#include "platform/dos_error.h"
#include "platform/file_failure.h"
#include "platform/file_probe.h"
#include "platform/system_services.h"
#include "share/long_wait.h"
#include "share/shared_open.h"

namespace korvel::share {

// A wait that another attempt follows ends as soon as the region is free (the host may take
// the lock in that moment, and the attempt then finds it held by this handle); the wait after
// the 60th attempt is followed by none and lasts its second, so that nothing is left locked
// by a series that failed and a region that stays locked is given up after the same minute.
namespace {

// One kind of lock: its attempt and the wait after a refusal.
struct LockKind {
  uint16_t (*Attempt)(platform::DosHandle handle, uint32_t offset, uint32_t length);
  void (*Wait)(uint16_t handle, uint32_t offset, uint32_t length, uint32_t milliseconds);
  bool Exclusive;
};

// A wait of more than a moment is said (long_wait.h), with the process that holds the region.
uint16_t LockWithRetries(const LockKind& kind, platform::DosHandle handle, uint32_t offset,
                         uint32_t length) {
  if (!ShareInstalled()) return platform::kDosOk;
  LongWait wait;
  for (int made = 1;; ++made) {
    uint16_t code = kind.Attempt(handle, offset, length);
    if (code == platform::kDosOk && made > 1) platform::ForgetFileFailure();
    if (code == platform::kDosOk || !platform::IsLockRefusal(code)) {
      EndWait(wait, code == platform::kDosOk);
      return code;
    }
    NoteRefusal(
        wait, [&] { return platform::ProbeRegion(handle, offset, length, kind.Exclusive, true); });
    if (made >= kLockAttempts) {
      platform::Delay(kRetryWaitMs);
      EndWait(wait, false);
      return code;
    }
    kind.Wait(handle, offset, length, kRetryWaitMs);
  }
}

}  // namespace

uint16_t LockRegion(platform::DosHandle handle, uint32_t offset, uint32_t length) {
  return LockWithRetries(LockKind{platform::DosLockRegion, platform::WaitForRegion, true}, handle,
                         offset, length);
}

uint16_t LockRegionShared(platform::DosHandle handle, uint32_t offset, uint32_t length) {
  return LockWithRetries(
      LockKind{platform::DosLockRegionShared, platform::WaitForSharedRegion, false}, handle, offset,
      length);
}

uint16_t UnlockRegion(platform::DosHandle handle, uint32_t offset, uint32_t length) {
  if (!ShareInstalled()) return platform::kDosOk;
  return platform::DosUnlockRegion(handle, offset, length);
}

uint16_t LockTextFile(TextFile& f) { return LockRegion(TextFileHandle(f), 0, WholeFileLockLength); }

uint16_t UnlockTextFile(TextFile& f) {
  return UnlockRegion(TextFileHandle(f), 0, WholeFileLockLength);
}

}  // namespace korvel::share
