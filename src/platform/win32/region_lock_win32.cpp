// The region locks on Windows (5Ch 00h / 01h): LockFileEx locks, which every process on the
// machine (and every Windows file server) honours. A region that a busy wait already locked
// through the handle (busy_wait_win32.cpp) is taken as granted.
#include <windows.h>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/file_failure.h"
#include "platform/win32/dos_error_win32.h"
#include "platform/win32/dos_files_win32.h"
#include "platform/win32/file_failure_win32.h"

namespace korvel::platform {

namespace {

enum class Change { Exclusive, Shared, Unlock };

// A shared lock is a LockFileEx lock without LOCKFILE_EXCLUSIVE_LOCK.
uint16_t ChangeRegionLock(DosHandle handle, uint32_t offset, uint32_t length, Change change) {
  const bool lock = change != Change::Unlock;
  OpenHandle* open = handle < Handles().size() && Handles()[handle] ? &*Handles()[handle] : nullptr;
  if (open == nullptr) return kInvalidHandle;
  if (length == 0) return kDosOk;  // DOS locks nothing
  if (open->WaitLocked && open->WaitOffset == offset && open->WaitLength == length) {
    open->WaitLocked = false;
    if (lock) return kDosOk;  // the wait took it already
  }
  OVERLAPPED at{};
  at.Offset = offset;
  at.OffsetHigh = 0;
  const DWORD kind = change == Change::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  BOOL done = lock ? LockFileEx(open->Host, kind | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &at)
                   : UnlockFileEx(open->Host, 0, length, 0, &at);
  if (done) return kDosOk;
  DWORD error = GetLastError();
  // An unlock of a region that is not locked changes nothing, as on the other host.
  if (!lock && error == ERROR_NOT_LOCKED) return kDosOk;
  const uint16_t code = lock ? DosLockErrorFromWin32(error) : DosErrorFromWin32(error);
  NoteFileFailure(open->Path,
                  IsLockRefusal(code) ? kRegionLockedByAnotherProcess : ReasonOfWin32Error(error));
  return code;
}

}  // namespace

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
