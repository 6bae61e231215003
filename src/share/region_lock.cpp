#include "share/region_lock.h"

#include "platform/dos_error.h"
#include "platform/system_services.h"
#include "share/shared_open.h"

namespace korvel::share {

uint16_t LockRegion(platform::DosHandle handle, uint32_t offset, uint32_t length) {
  if (!ShareInstalled()) return platform::kDosOk;
  uint16_t code = platform::kDosOk;
  for (int made = 1; made <= kLockAttempts; ++made) {
    code = platform::DosLockRegion(handle, offset, length);
    if (code == platform::kDosOk) return code;
    platform::Delay(kRetryWaitMs);
  }
  return code;
}

void UnlockRegion(platform::DosHandle handle, uint32_t offset, uint32_t length) {
  if (!ShareInstalled()) return;
  platform::DosUnlockRegion(handle, offset, length);
}

uint16_t LockTextFile(TextFile& f) {
  return LockRegion(TextFileHandle(f), 0, WholeFileLockLength);
}

void UnlockTextFile(TextFile& f) { UnlockRegion(TextFileHandle(f), 0, WholeFileLockLength); }

}  // namespace korvel::share
