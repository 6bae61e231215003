// A lock request that blocks in the host (F_OFD_SETLKW) is ended by a timer signal: the
// request fails with EINTR, and the clock says whether the time is up or the request goes on.
//
// The timer ticks every few milliseconds rather than once at the deadline, so that a tick that
// lands just before the request blocks is followed by another one, and the wait never hangs;
// each tick only looks at the clock. The signal's handler is set, and the signal unblocked,
// only while a request waits; afterwards any tick still pending is taken away and the former
// handler and signal mask come back, so the program's other waits never see a tick.
#include "platform/linux/lock_wait_linux.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/fuse_mount_linux.h"

namespace korvel::platform {
namespace {

constexpr int kTickSignal = SIGALRM;
constexpr long kTickNs = 5L * 1000 * 1000;  // 5 ms
constexpr uint32_t kLongestLookMs = 100;
constexpr long kNsPerSecond = 1000L * 1000 * 1000;

void OnTick(int) {}  // only interrupts the waiting request

struct timespec Now() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

bool Passed(const struct timespec& deadline) {
  const struct timespec now = Now();
  return now.tv_sec > deadline.tv_sec ||
         (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// The ticking timer and the state it replaced, for the length of one wait.
class Ticker {
 public:
  Ticker() {
    struct sigaction action {};
    action.sa_handler = OnTick;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the request must come back with EINTR
    sigaction(kTickSignal, &action, &savedAction_);
    sigset_t tick;
    sigemptyset(&tick);
    sigaddset(&tick, kTickSignal);
    pthread_sigmask(SIG_UNBLOCK, &tick, &savedMask_);

    struct sigevent event {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = kTickSignal;
    armed_ = timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
    if (armed_) {
      struct itimerspec every {};
      every.it_value.tv_nsec = kTickNs;
      every.it_interval.tv_nsec = kTickNs;
      armed_ = timer_settime(timer_, 0, &every, nullptr) == 0;
      if (!armed_) timer_delete(timer_);
    }
  }

  ~Ticker() {
    sigset_t tick;
    sigemptyset(&tick);
    sigaddset(&tick, kTickSignal);
    pthread_sigmask(SIG_BLOCK, &tick, nullptr);
    if (armed_) timer_delete(timer_);
    // A tick generated before the timer went away is taken here, not by the old handler.
    const struct timespec none {};
    while (sigtimedwait(&tick, nullptr, &none) == kTickSignal) {
    }
    sigaction(kTickSignal, &savedAction_, nullptr);
    pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
  }

  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  bool Armed() const { return armed_; }

 private:
  struct sigaction savedAction_ {};
  sigset_t savedMask_{};
  timer_t timer_{};
  bool armed_ = false;
};

}  // namespace

struct timespec DeadlineAfter(uint32_t milliseconds) {
  struct timespec deadline = Now();
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000 * 1000;
  if (deadline.tv_nsec >= kNsPerSecond) {
    deadline.tv_nsec -= kNsPerSecond;
    ++deadline.tv_sec;
  }
  return deadline;
}

uint32_t MillisecondsLeft(const struct timespec& deadline) {
  const struct timespec now = Now();
  const long long ns = (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * kNsPerSecond +
                       (deadline.tv_nsec - now.tv_nsec);
  if (ns <= 0) return 0;
  return static_cast<uint32_t>((ns + 999999) / 1000000);
}

// Relative sleeps measured against the same clock as the deadline, so that a clock that runs
// faster or slower for a test (faketime) moves both alike.
void SleepUntil(const struct timespec& deadline) {
  for (uint32_t left = MillisecondsLeft(deadline); left > 0; left = MillisecondsLeft(deadline)) {
    struct timespec span {};
    span.tv_sec = static_cast<time_t>(left / 1000);
    span.tv_nsec = static_cast<long>(left % 1000) * 1000 * 1000;
    nanosleep(&span, nullptr);
  }
}

namespace {

// One request without waiting: 0 when granted, EAGAIN when refused (another holder, or a
// signal), otherwise the errno of a request that cannot wait.
int TryHostLock(int fd, const struct flock& lock) {
  struct flock request = lock;
  if (fcntl(fd, F_OFD_SETLK, &request) == 0) return 0;
  return errno == EAGAIN || errno == EACCES || errno == EINTR ? EAGAIN : errno;
}

// The wait after a refused first request.
int WaitAfterRefusal(int fd, const struct flock& lock, const struct timespec& deadline,
                     bool fuseMount) {
  if (Passed(deadline)) return ETIMEDOUT;
  // A FUSE client does not give up a blocking request when the timer interrupts it: the
  // request stays with its server, and a GlusterFS client was seen to lose its server under a
  // stream of interrupted requests, leaving every node on the mount hung. There the request
  // is made again without blocking instead.
  if (fuseMount) return PollForHostLock(fd, lock, deadline);

  Ticker ticker;
  if (!ticker.Armed()) return PollForHostLock(fd, lock, deadline);
  for (;;) {
    struct flock request = lock;
    if (fcntl(fd, F_OFD_SETLKW, &request) == 0) return 0;
    if (errno != EINTR) return errno;
    if (Passed(deadline)) return ETIMEDOUT;
  }
}

}  // namespace

int WaitForHostLock(int fd, const struct flock& lock, const struct timespec& deadline) {
  // Granted at once: how a wait would be made, and so the mount's kind, need not be known.
  const int err = TryHostLock(fd, lock);
  if (err != EAGAIN) return err;
  return WaitAfterRefusal(fd, lock, deadline, IsFuseMount(fd));
}

int WaitForHostLockOn(int fd, const struct flock& lock, const struct timespec& deadline,
                      bool fuseMount) {
  // Granted at once: no timer needed.
  const int err = TryHostLock(fd, lock);
  if (err != EAGAIN) return err;
  return WaitAfterRefusal(fd, lock, deadline, fuseMount);
}

bool SleepBeforeLookingAgain(uint32_t& look, const struct timespec& deadline) {
  const uint32_t left = MillisecondsLeft(deadline);
  if (left == 0) return false;
  SleepUntil(DeadlineAfter(std::min(look, left)));
  look = std::min(2 * look, kLongestLookMs);
  return true;
}

int PollForHostLock(int fd, const struct flock& lock, const struct timespec& deadline) {
  for (uint32_t look = kFirstLookMs;;) {
    struct flock request = lock;
    if (fcntl(fd, F_OFD_SETLK, &request) == 0) return 0;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return errno;
    if (!SleepBeforeLookingAgain(look, deadline)) return ETIMEDOUT;
  }
}

}  // namespace korvel::platform
