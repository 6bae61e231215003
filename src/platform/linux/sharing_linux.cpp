// Sharing modes kept with open-file-description locks on the bytes of sharing_claims.h.
//
// The shared (read) locks of an open's claim belong to the open file description, so each
// open is its own party (two opens in one process conflict like two nodes), and the host drops
// them when the file is closed or the process dies.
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
// microseconds of claim and test and waited for briefly (blocking on it, so the next open
// goes on the moment the guard is let go; on a FUSE mount, which takes no blocking request,
// asking again at growing intervals). A read-only open goes without the guard, which the
// order above keeps safe.
//
// A writable open first goes without the guard too: it claims, then tests its bytes and the
// guard together, in one request where they are consecutive (a writable open always tests
// the deny-write byte, which lies next to the guard). When that finds no other open's lock,
// no open was checking and none refuses it: it is in, in two requests instead of four, and
// the order of claim and test keeps it from passing beside another that passes. When the
// claim or the test meets anything (a conflicting claim, an open checking under the guard, a
// lock that some wait holds for a moment), it lets go of its claims and checks again under
// the guard. Two writable opens that meet each other on the first try thus check again one
// at a time, and the second finds the first's claims let go (the first was refused) or held
// (it went in): they never both fail, and a guard held by another open keeps a writable
// open out as before.
//
// Waiting for a refused open: the bytes that refused it are waited on in turn. A byte that
// another open claims (a shared lock) is waited on with a blocking request for an exclusive
// lock on it, given up the moment it is granted; a byte that some other program holds with an
// exclusive lock, with a blocking request for a shared one. An fd that cannot ask for an
// exclusive lock (open for reading only) looks again after short sleeps that grow towards a
// tenth of a second instead.
#include "platform/linux/sharing_linux.h"

#include <fcntl.h>

#include <array>
#include <cerrno>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/linux/dos_error_linux.h"
#include "platform/linux/lock_wait_linux.h"

namespace korvel::platform {

namespace {

constexpr uint32_t kGuardWaitMs = 200;

struct flock Range(uint64_t first, uint64_t length, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(first);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;
  return lock;
}

int SetRange(int fd, uint64_t first, uint64_t length, short type) {
  struct flock lock = Range(first, length, type);
  while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// 0 and `held` false when no other open holds a lock on the bytes that a lock of `type` would
// meet (any lock for F_WRLCK, an exclusive one for F_RDLCK).
int OtherHoldsRange(int fd, uint64_t first, uint64_t length, short type, bool& held) {
  struct flock lock = Range(first, length, type);
  while (fcntl(fd, F_OFD_GETLK, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  held = lock.l_type != F_UNLCK;
  return 0;
}

int OtherHolds(int fd, uint64_t byte, short type, bool& held) {
  return OtherHoldsRange(fd, byte, 1, type, held);
}

bool IsConflict(int err) { return err == EAGAIN || err == EACCES; }

int TakeGuard(int fd) {
  const struct flock guard = OneByte(kSharingGuardByte, F_WRLCK);
  const struct timespec deadline = DeadlineAfter(kGuardWaitMs);
  const int err = WaitForHostLock(fd, guard, deadline);
  return err == ETIMEDOUT ? EAGAIN : err;
}

// The four claim bytes are consecutive: one request lets go of all of them.
void ReleaseClaims(int fd) { SetRange(fd, kSharingBase, 4, F_UNLCK); }

// Claims and tests; the guard, if any, is held by the caller. Consecutive bytes go in one
// request each way: a shared lock over them is granted or refused whole, as the bytes one by
// one would be (a refusal lets go of all of them anyway), and a test over them finds what a
// test of each would find. `guardTested`: the guard byte is tested beside them, and another
// open's lock there refuses as a claim on them would.
uint16_t ClaimAndTest(int fd, const SharingClaim& claim, bool guardTested = false) {
  std::array<ByteRun, 5> runs{};
  const int owned = ByteRuns(OwnBytes(claim), runs);
  for (int i = 0; i < owned; ++i) {
    int err = SetRange(fd, runs[i].First, runs[i].Length, F_RDLCK);
    if (err != 0) {
      ReleaseClaims(fd);
      // Only a write lock over these bytes refuses a claim (a lock to the end of the file by
      // some other program): the file counts as busy.
      return IsConflict(err) ? kAccessDenied : DosErrorFromErrno(err);
    }
  }
  const int tested = ByteRuns(TestedBytes(claim), runs, guardTested);
  for (int i = 0; i < tested; ++i) {
    bool held = false;
    int err = OtherHoldsRange(fd, runs[i].First, runs[i].Length, F_WRLCK, held);
    if (err != 0 || held) {
      ReleaseClaims(fd);
      return err != 0 ? DosErrorFromErrno(err) : kAccessDenied;
    }
  }
  return kDosOk;
}

// What keeps an open with `claim` out, byte by byte: the other opens' claims on `Byte` and
// any exclusive lock there (`Tested`), or only an exclusive lock (a byte of its own claim).
struct Refusing {
  uint64_t Byte;
  bool Tested;
};

// An open through a writable fd is also kept out while another holds the guard.
int RefusingBytes(const SharingClaim& claim, bool fdWritable, Refusing* out) {
  int n = 0;
  for (const ClaimByte& t : TestedBytes(claim))
    if (t.Applies) out[n++] = {t.Byte, true};
  for (const ClaimByte& c : OwnBytes(claim))
    if (c.Applies) out[n++] = {c.Byte, false};
  if (fdWritable) out[n++] = {kSharingGuardByte, false};
  return n;
}

// The lock that `r` refuses, and whose grant therefore shows that nothing refuses any more.
short RefusedType(const Refusing& r) { return r.Tested ? F_WRLCK : F_RDLCK; }

// Whether some other open holds `r.Byte` in a way that refuses.
bool Refuses(int fd, const Refusing& r) {
  bool held = false;
  return OtherHolds(fd, r.Byte, RefusedType(r), held) == 0 && held;
}

// Waits until `r` no longer refuses; false when the time ran out first.
bool WaitUntilFree(int fd, bool fdWritable, const Refusing& r, const struct timespec& deadline) {
  if (!r.Tested || fdWritable) {
    int err = WaitForHostLock(fd, OneByte(r.Byte, RefusedType(r)), deadline);
    if (err == 0) {
      SetOneByte(fd, r.Byte, F_UNLCK);
      return true;
    }
    if (err == ETIMEDOUT) return false;
    // Could not ask; look instead.
  }
  for (uint32_t look = kFirstLookMs; Refuses(fd, r);) {
    if (!SleepBeforeLookingAgain(look, deadline)) return false;
  }
  return true;
}

}  // namespace

struct flock OneByte(uint64_t byte, short type) {
  return Range(byte, 1, type);
}

int SetOneByte(int fd, uint64_t byte, short type) { return SetRange(fd, byte, 1, type); }

void WaitForSharing(int fd, bool fdWritable, const SharingClaim& claim, uint32_t milliseconds) {
  const struct timespec deadline = DeadlineAfter(milliseconds);
  Refusing bytes[9];
  const int count = RefusingBytes(claim, fdWritable, bytes);
  bool seen = false;
  for (int i = 0; i < count; ++i) seen = seen || Refuses(fd, bytes[i]);
  if (!seen) {
    // Nothing refuses now: the open that refused the attempt has gone already (closed, or its
    // process ended), or the attempt was refused by something that no claim shows. An open
    // entered here the way the attempt enters it tells which: when it goes in, so does the
    // next attempt, at once; when it is refused, what refuses it now is waited on.
    //
    // A failure of the host's own is looked at again at growing intervals until the wait is
    // over. A CephFS client answers a test of the claims with EIO for a while when other
    // machines' opens come and go (the attempt fails the same way), and goes on answering
    // once they settle; the wait then ends with the next look, not at the end of the second.
    // A failure that lasts has nothing to end on and takes the whole wait, as before.
    for (uint32_t look = kFirstLookMs;;) {
      const uint16_t code = ClaimSharing(fd, fdWritable, claim);
      if (code == kDosOk) {
        ReleaseClaims(fd);
        return;
      }
      if (code == kAccessDenied) break;
      if (!SleepBeforeLookingAgain(look, deadline)) return;
    }
  }
  for (int i = 0; i < count; ++i) {
    if (!WaitUntilFree(fd, fdWritable, bytes[i], deadline)) return;
  }
}

bool SharingRefusedBy(int fd, const SharingClaim& claim, struct flock& found) {
  Refusing bytes[9];
  const int count = RefusingBytes(claim, false, bytes);
  for (int i = 0; i < count; ++i) {
    found = OneByte(bytes[i].Byte, RefusedType(bytes[i]));
    while (fcntl(fd, F_OFD_GETLK, &found) != 0) {
      if (errno != EINTR) return false;
    }
    if (found.l_type != F_UNLCK) return true;
  }
  return false;
}

uint16_t ClaimSharing(int fd, bool fdWritable, const SharingClaim& claim) {
  if (!fdWritable) return ClaimAndTest(fd, claim);
  // Without the guard first; whatever that meets is checked again under it.
  if (uint16_t code = ClaimAndTest(fd, claim, true); code != kAccessDenied) return code;
  int err = TakeGuard(fd);
  if (err != 0) return IsConflict(err) ? kAccessDenied : DosErrorFromErrno(err);
  uint16_t code = ClaimAndTest(fd, claim);
  SetOneByte(fd, kSharingGuardByte, F_UNLCK);
  return code;
}

}  // namespace korvel::platform
