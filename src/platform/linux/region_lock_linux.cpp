// The region locks on Linux (5Ch 00h / 01h): open-file-description locks, so that each open
// is a party of its own as a DOS handle is, and the host drops them at the close or when the
// process dies. A lock or unlock also tells the handle's read-ahead which bytes it may serve
// (read_ahead.h), and an unlock first sends on what the handle wrote where the mount needs it.
// A shared lock is a read lock (F_RDLCK); an unlock lets go of either kind.
#include <fcntl.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/file_failure.h"
#include "platform/linux/dos_error_linux.h"
#include "platform/linux/dos_files_linux.h"
#include "platform/linux/file_failure_linux.h"
#include "platform/read_ahead.h"

namespace korvel::platform {

namespace {

enum class Change { Exclusive, Shared, Unlock };

uint16_t ChangeRegionLock(DosHandle handle, uint32_t offset, uint32_t length, Change change) {
  const bool lock = change != Change::Unlock;
  OpenHandle* open = FindHandle(handle);
  if (open == nullptr) return kInvalidHandle;
  EndReadAheadOf(*open);
  // A host lock of length 0 would reach to the end of every possible file; DOS locks nothing.
  if (length == 0) return kDosOk;
  // A failed send is reported, but the region is let go all the same.
  const uint16_t sent = lock ? kDosOk : SendBeforeRelease(*open, handle);
  struct flock region = RegionRequest(*open, offset, length, lock);
  if (change == Change::Shared) region.l_type = F_RDLCK;
  while (fcntl(handle, F_OFD_SETLK, &region) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    const uint16_t code = lock ? DosLockErrorFromErrno(err) : DosErrorFromErrno(err);
    if (IsLockRefusal(code)) {
      NoteFileFailure(open->Path, kRegionLockedByAnotherProcess);
    } else {
      NoteErrnoFailure(open->Path, err);
    }
    return code;
  }
  open->SizeFresh = false;
  if (lock) {
    NoteLock(open->Ahead, offset, length);
    ++open->LocksHeld;
  } else {
    NoteUnlock(open->Ahead, offset, length);
    if (open->LocksHeld > 0) --open->LocksHeld;
  }
  return sent;
}

}  // namespace

struct flock RegionRequest(const OpenHandle& open, uint32_t offset, uint32_t length, bool lock) {
  struct flock region {};
  region.l_type = !lock ? F_UNLCK : (open.Access == kAccessRead ? F_RDLCK : F_WRLCK);
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(offset);
  region.l_len = static_cast<off_t>(length);
  region.l_pid = 0;
  return region;
}

uint16_t DosLockRegion(DosHandle handle, uint32_t offset, uint32_t length) {
  return ChangeRegionLock(handle, offset, length, Change::Exclusive);
}

uint16_t DosLockRegionShared(DosHandle handle, uint32_t offset, uint32_t length) {
  return ChangeRegionLock(handle, offset, length, Change::Shared);
}

uint16_t DosUnlockRegion(DosHandle handle, uint32_t offset, uint32_t length) {
  return ChangeRegionLock(handle, offset, length, Change::Unlock);
}

}  // namespace korvel::platform
