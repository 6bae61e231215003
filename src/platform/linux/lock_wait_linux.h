// A blocking open-file-description lock request with a time limit, and the timed sleeps that
// the waits fall back on.
#pragma once
#include <fcntl.h>
#include <time.h>

#include <cstdint>

namespace korvel::platform {

// The monotonic time `milliseconds` from now.
struct timespec DeadlineAfter(uint32_t milliseconds);
// Milliseconds left until `deadline` (0 once it has passed).
uint32_t MillisecondsLeft(const struct timespec& deadline);
// Sleeps until `deadline`.
void SleepUntil(const struct timespec& deadline);

// The first interval of a wait that looks again at growing intervals.
constexpr uint32_t kFirstLookMs = 1;
// Sleeps `look` milliseconds, or until `deadline` if that is sooner, and doubles `look`, up to a
// tenth of a second; false, without sleeping, once `deadline` has passed.
bool SleepBeforeLookingAgain(uint32_t& look, const struct timespec& deadline);

// Asks for `lock` (F_OFD_SETLKW) on `fd` and blocks until the host grants it or `deadline`
// passes. Where the host cannot be given a blocking request (a file on a FUSE mount, no timer
// to end it), the request is made as PollForHostLock makes it. 0 when granted; ETIMEDOUT when
// the time ran out first (nothing was locked); otherwise the errno of a request that cannot
// wait (EBADF and the like), at once. The mount's kind is asked (one fstatfs) only when the
// first request is refused.
int WaitForHostLock(int fd, const struct flock& lock, const struct timespec& deadline);
// The same where the caller knows whether `fd` is on a FUSE mount (an open handle knows it
// from its open), without asking the host.
int WaitForHostLockOn(int fd, const struct flock& lock, const struct timespec& deadline,
                      bool fuseMount);

// The same without a blocking request: asks again without waiting, at growing intervals
// (SleepBeforeLookingAgain), until the host grants the lock or `deadline` passes.
int PollForHostLock(int fd, const struct flock& lock, const struct timespec& deadline);

}  // namespace korvel::platform
