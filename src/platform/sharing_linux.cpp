// Sharing modes kept with open-file-description locks.
//
// Every open that takes part holds shared (read) locks on the reserved bytes that say what it
// does: "reads", "writes", "denies read", "denies write". Those locks belong to the open file
// description, so each open is its own party (two opens in one process conflict like two
// nodes), and the host drops them when the file is closed or the process dies.
//
// Order: claim first, then test. An open first takes its own bytes, then asks (F_OFD_GETLK
// with a write lock, which any open may ask) whether some other open holds a byte it must not
// meet: its access against the others' deny bytes, its denials against the others' access
// bytes. Because each side claims before it tests, two opens racing for the same file can at
// worst both see each other and both fail (the caller retries), never both pass. A refused
// open releases what it claimed.
//
// A host read lock needs an fd open for reading and a write lock one open for writing, so only
// a writable fd can take the guard: an exclusive lock on one more byte, held for the few
// microseconds of claim and test and waited for briefly. Writable opens thus check one at a
// time and never both fail; a read-only open goes without the guard, which the order above
// keeps safe.
#include "platform/sharing_linux.h"

#include <fcntl.h>
#include <time.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/dos_error_linux.h"
#include "platform/dos_files.h"

namespace korvel::platform {

namespace {

constexpr int kGuardAttempts = 200;
constexpr long kGuardWaitNs = 1000 * 1000;  // 1 ms: about 200 ms in all

int SetOneByte(int fd, off_t byte, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  lock.l_pid = 0;
  while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// 0 and `held` false when no other open holds a lock on the byte.
int OtherHolds(int fd, off_t byte, bool& held) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  lock.l_pid = 0;
  while (fcntl(fd, F_OFD_GETLK, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  held = lock.l_type != F_UNLCK;
  return 0;
}

bool IsConflict(int err) { return err == EAGAIN || err == EACCES; }

int TakeGuard(int fd) {
  for (int attempt = 1;; ++attempt) {
    int err = SetOneByte(fd, kSharingGuardByte, F_WRLCK);
    if (err == 0 || !IsConflict(err) || attempt == kGuardAttempts) return err;
    struct timespec wait {0, kGuardWaitNs};
    nanosleep(&wait, nullptr);
  }
}

void ReleaseClaims(int fd) {
  for (off_t byte : {kSharingReadAccessByte, kSharingWriteAccessByte, kSharingDenyReadByte,
                     kSharingDenyWriteByte})
    SetOneByte(fd, byte, F_UNLCK);
}

// Claims and tests; the guard, if any, is held by the caller.
uint16_t ClaimAndTest(int fd, const SharingClaim& claim) {
  const struct {
    bool Mine;
    off_t Byte;
  } claims[] = {{claim.Reads, kSharingReadAccessByte},
                {claim.Writes, kSharingWriteAccessByte},
                {claim.DeniesRead, kSharingDenyReadByte},
                {claim.DeniesWrite, kSharingDenyWriteByte}};
  for (const auto& c : claims) {
    if (!c.Mine) continue;
    int err = SetOneByte(fd, c.Byte, F_RDLCK);
    if (err != 0) {
      ReleaseClaims(fd);
      // Only a write lock over these bytes refuses a claim (a lock to the end of the file by
      // some other program): the file counts as busy.
      return IsConflict(err) ? kAccessDenied : DosErrorFromErrno(err);
    }
  }
  // What this open must not meet in the others.
  const struct {
    bool Test;
    off_t Byte;
  } tests[] = {{claim.Reads, kSharingDenyReadByte},
               {claim.Writes, kSharingDenyWriteByte},
               {claim.DeniesRead, kSharingReadAccessByte},
               {claim.DeniesWrite, kSharingWriteAccessByte}};
  for (const auto& t : tests) {
    if (!t.Test) continue;
    bool held = false;
    int err = OtherHolds(fd, t.Byte, held);
    if (err != 0 || held) {
      ReleaseClaims(fd);
      return err != 0 ? DosErrorFromErrno(err) : kAccessDenied;
    }
  }
  return kDosOk;
}

}  // namespace

SharingClaim ClaimFor(uint8_t access, uint8_t sharing) {
  if (sharing == kShareCompatibility) return {true, true, true, true};
  SharingClaim claim{};
  claim.Reads = access == kAccessRead || access == kAccessReadWrite;
  claim.Writes = access == kAccessWrite || access == kAccessReadWrite;
  claim.DeniesRead = sharing == kShareDenyReadWrite || sharing == kShareDenyRead;
  claim.DeniesWrite = sharing == kShareDenyReadWrite || sharing == kShareDenyWrite;
  return claim;
}

uint16_t ClaimSharing(int fd, bool fdWritable, const SharingClaim& claim) {
  if (!fdWritable) return ClaimAndTest(fd, claim);
  int err = TakeGuard(fd);
  if (err != 0) return IsConflict(err) ? kAccessDenied : DosErrorFromErrno(err);
  uint16_t code = ClaimAndTest(fd, claim);
  SetOneByte(fd, kSharingGuardByte, F_UNLCK);
  return code;
}

}  // namespace korvel::platform
