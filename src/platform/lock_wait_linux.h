// A blocking open-file-description lock request with a time limit, and the plain timed sleep
// that the waits fall back on.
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

// Asks for `lock` (F_OFD_SETLKW) on `fd` and blocks until the host grants it or `deadline`
// passes. 0 when granted; ETIMEDOUT when the time ran out first (nothing was locked);
// otherwise the errno of a request that cannot wait (EBADF and the like) at once, and
// ENOTSUP, without blocking, for a file on a FUSE mount.
int WaitForHostLock(int fd, const struct flock& lock, const struct timespec& deadline);

// The same without a blocking request, where the host cannot be given one (WaitForHostLock
// said ENOTSUP): asks again without waiting after sleeps that grow from a millisecond towards a
// tenth of a second, until the host grants the lock or `deadline` passes. Gives what
// WaitForHostLock gives.
int PollForHostLock(int fd, const struct flock& lock, const struct timespec& deadline);

}  // namespace korvel::platform
