// The waits after a busy lock or open on Linux (busy_wait.h). A region is waited for with a
// blocking lock request that has a time limit (lock_wait_linux.h), granted to the handle
// itself, so the attempt that follows finds the region taken already. An open is waited for
// on an fd of the wait's own, through the file's sharing claims (sharing_linux.h); a refusal
// that no other open causes has nothing to end on and is waited out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/busy_wait.h"
#include "platform/dos_files.h"
#include "platform/dos_name.h"
#include "platform/linux/dos_files_linux.h"
#include "platform/linux/link_rule_linux.h"
#include "platform/linux/lock_wait_linux.h"
#include "platform/linux/sharing_linux.h"

namespace korvel::platform {

namespace {

void WaitForRegionLock(DosHandle handle, uint32_t offset, uint32_t length, bool shared,
                       uint32_t milliseconds) {
  const struct timespec deadline = DeadlineAfter(milliseconds);
  OpenHandle* open = FindHandle(handle);
  if (open != nullptr && length != 0) {
    EndReadAheadOf(*open);
    struct flock request = RegionRequest(*open, offset, length, true);
    if (shared) request.l_type = F_RDLCK;
    // Granted: the lock is this handle's now, and the attempt that follows finds it so. The
    // handle's open found whether the file is on a FUSE mount (the mounts whose locks leave
    // the cache stale are those).
    const int err = WaitForHostLockOn(handle, request, deadline, open->PastCache);
    if (err == 0 || err == ETIMEDOUT) return;
  }
  SleepUntil(deadline);
}

}  // namespace

void HostWaitForRegion(DosHandle handle, uint32_t offset, uint32_t length, uint32_t milliseconds) {
  WaitForRegionLock(handle, offset, length, false, milliseconds);
}

void HostWaitForSharedRegion(DosHandle handle, uint32_t offset, uint32_t length,
                             uint32_t milliseconds) {
  WaitForRegionLock(handle, offset, length, true, milliseconds);
}

void HostWaitForOpen(std::string_view dosName, uint8_t openMode, bool create,
                     uint32_t milliseconds) {
  const uint8_t access = openMode & kAccessBits;
  const uint8_t sharing = openMode & kSharingBits;
  const struct timespec deadline = DeadlineAfter(milliseconds);
  // An open mode that no open takes has no claims to wait on.
  if (!IsValidOpenMode(openMode)) {
    SleepUntil(deadline);
    return;
  }
  const std::string path = HostPath(dosName);
  // An fd of its own to wait with; for reading and writing where the host allows it, so that
  // it can ask for exclusive locks.
  // The open itself never blocks (a FIFO), and only a plain file has claims to wait on.
  // Through links only as every open goes (link_rule_linux.h).
  bool writable = true;
  LinkVerdict verdict;
  int fd = OpenByLinkRule(path, O_RDWR | kHostOpenFlags, 0, false, verdict);
  if (fd < 0 && verdict.Refusal == LinkRefusal::None) {
    writable = false;
    fd = OpenByLinkRule(path, O_RDONLY | kHostOpenFlags, 0, false, verdict);
  }
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    SleepUntil(deadline);
    return;
  }
  // A refusal of the host's own (no write access, the read-only attribute) lasts: there is
  // no open to wait for.
  const bool writes = create || access != kAccessRead;
  if (writes && (!writable || IsReadOnly(info))) {
    close(fd);
    SleepUntil(deadline);
    return;
  }
  const SharingClaim claim = create ? CreateClaim() : ClaimFor(access, sharing);
  WaitForSharing(fd, writable, claim, MillisecondsLeft(deadline));
  close(fd);  // drops whatever the wait held on it
}

}  // namespace korvel::platform
