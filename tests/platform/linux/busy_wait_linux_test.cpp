// The host's waits after a busy lock or open, against a real second process: they end when
// the other process lets go, they never end early when it does not, and they leave the
// program's signal handling as they found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/busy_wait.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/linux/lock_wait_linux.h"
#include "platform/linux/sharing_linux.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ChildProcess;
using test::ScratchDir;
using test::WriteFile;

constexpr uint8_t kReadWriteDenyNone = kAccessReadWrite | kShareDenyNone;
constexpr uint8_t kReadWriteDenyAll = kAccessReadWrite | kShareDenyReadWrite;
constexpr uint32_t kLongBound = 30000;  // far beyond the holders' hold
constexpr uint32_t kShortBound = 300;
constexpr useconds_t kHoldUs = 300 * 1000;

double NowMs() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A second process that locks a region, signals '!', lets go of it after a short real time
// (or never, with `forever`) keeping the file open, signals 'u' and waits to be released.
ChildProcess* NewRegionHolder(uint32_t offset, uint32_t length, bool forever) {
  return new ChildProcess([=](ChildProcess& self) {
    DosHandle h = kNoHandle;
    if (DosOpen("KORVEL.DAT", kReadWriteDenyNone, true, h) != kDosOk ||
        DosLockRegion(h, offset, length) != kDosOk)
      return 1;
    self.Signal('!');
    if (forever) {
      self.WaitForRelease();
      return 0;
    }
    usleep(kHoldUs);
    DosUnlockRegion(h, offset, length);
    self.Signal('u');
    self.WaitForRelease();
    return 0;
  });
}

// A second process that holds a file open with `mode` (or created, when `create`), signals
// '!', and closes it after a short real time, then signals 'c'.
ChildProcess* NewFileHolder(const char* name, uint8_t mode, bool create) {
  return new ChildProcess([=](ChildProcess& self) {
    DosHandle h = kNoHandle;
    uint16_t code = create ? DosCreate(name, true, h) : DosOpen(name, mode, true, h);
    if (code != kDosOk) return 1;
    self.Signal('!');
    usleep(kHoldUs);
    DosClose(h);
    self.Signal('c');
    self.WaitForRelease();
    return 0;
  });
}

uint16_t ProbeLock(uint32_t offset, uint32_t length) {
  ChildProcess probe([&](ChildProcess&) {
    DosHandle h = kNoHandle;
    if (DosOpen("KORVEL.DAT", kReadWriteDenyNone, true, h) != kDosOk) return 255;
    return static_cast<int>(DosLockRegion(h, offset, length));
  });
  return static_cast<uint16_t>(probe.Wait());
}

class BusyWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(dir.At("KORVEL.DAT"), std::string(52 * 100, 'r')); }

  DosHandle OpenData() {
    DosHandle h = kNoHandle;
    EXPECT_EQ(DosOpen("KORVEL.DAT", kReadWriteDenyNone, true, h), kDosOk);
    return h;
  }

  ScratchDir dir;
};

// Another node holds record 5 (bytes 5 to 56) and lets go after a moment; the wait for
// record 40 (bytes 40 to 91) ends then, well inside its bound, and the lock is this
// handle's: the attempt that follows succeeds, and a third process is refused.
TEST_F(BusyWaitTest, ARegionWaitEndsWhenTheOtherProcessLetsGo) {
  std::unique_ptr<ChildProcess> holder(NewRegionHolder(5, 52, false));
  ASSERT_TRUE(holder->WaitForSignal());
  DosHandle h = OpenData();
  ASSERT_EQ(DosLockRegion(h, 40, 52), kLockViolation);
  const double started = NowMs();
  HostWaitForRegion(h, 40, 52, kLongBound);
  EXPECT_LT(NowMs() - started, kLongBound / 2);
  char tag = 0;
  ASSERT_TRUE(holder->WaitForSignal(&tag));
  EXPECT_EQ(tag, 'u');  // the holder had let go
  EXPECT_EQ(ProbeLock(91, 1), kLockViolation);
  EXPECT_EQ(DosLockRegion(h, 40, 52), kDosOk);
  EXPECT_EQ(DosUnlockRegion(h, 40, 52), kDosOk);
  EXPECT_EQ(ProbeLock(40, 52), kDosOk);
  holder->Release();
  EXPECT_EQ(holder->Wait(), 0);
  DosClose(h);
}

// Nothing to wait for, or a holder that never lets go: the wait lasts its whole bound, so a
// series of attempts still spans its minute, and it takes nothing.
TEST_F(BusyWaitTest, ARegionWaitThatIsNotLetGoLastsItsBoundAndTakesNothing) {
  std::unique_ptr<ChildProcess> holder(NewRegionHolder(0, 52, true));
  ASSERT_TRUE(holder->WaitForSignal());
  DosHandle h = OpenData();
  double started = NowMs();
  HostWaitForRegion(h, 10, 52, kShortBound);
  EXPECT_GE(NowMs() - started, kShortBound - 1);
  EXPECT_EQ(DosLockRegion(h, 10, 52), kLockViolation);
  holder->Release();
  EXPECT_EQ(holder->Wait(), 0);

  DosClose(h);
  started = NowMs();
  HostWaitForRegion(h, 10, 52, kShortBound);  // a handle that is no longer open
  EXPECT_GE(NowMs() - started, kShortBound - 1);
}

// Where the host takes no blocking request (a FUSE mount), a region's wait asks again at
// growing intervals: it ends with the lock taken soon after the other process lets go, and
// when that never happens it gives up at its bound with nothing taken.
TEST_F(BusyWaitTest, ThePollingRegionWaitEndsWhenLetGoAndOtherwiseAtItsBound) {
  struct flock region {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = 40;
  region.l_len = 52;
  for (const bool forever : {false, true}) {
    SCOPED_TRACE(forever ? "never let go" : "let go");
    std::unique_ptr<ChildProcess> holder(NewRegionHolder(5, 52, forever));
    ASSERT_TRUE(holder->WaitForSignal());
    DosHandle h = OpenData();
    const uint32_t bound = forever ? kShortBound : kLongBound;
    const double started = NowMs();
    const int err = PollForHostLock(h, region, DeadlineAfter(bound));
    const double took = NowMs() - started;
    if (forever) {
      EXPECT_EQ(err, ETIMEDOUT);
      EXPECT_GE(took, bound - 1);
      EXPECT_EQ(ProbeLock(57, 35), kDosOk);  // the wait took none of the region
    } else {
      EXPECT_EQ(err, 0);
      EXPECT_LT(took, bound / 2);
      char tag = 0;
      ASSERT_TRUE(holder->WaitForSignal(&tag));
      EXPECT_EQ(tag, 'u');
      EXPECT_EQ(ProbeLock(91, 1), kLockViolation);  // this handle's now
    }
    holder->Release();
    EXPECT_EQ(holder->Wait(), 0);
    DosClose(h);
  }
}

TEST_F(BusyWaitTest, AnOpenWaitEndsWhenTheOtherOpenCloses) {
  struct Case {
    const char* Name;
    uint8_t HolderMode;
    bool HolderCreates;
    uint8_t Mode;
    bool Create;
  };
  for (const Case& c : {Case{"KORVEL.DAT", kReadWriteDenyAll, false, kReadWriteDenyNone, false},
                        Case{"DOORS.BBS", 0, true, kAccessWrite | kShareDenyReadWrite, true},
                        Case{"CALLERS.LOG", 0, true, kAccessRead | kShareDenyNone, false}}) {
    SCOPED_TRACE(c.Name);
    WriteFile(dir.At(c.Name), "held");
    std::unique_ptr<ChildProcess> holder(NewFileHolder(c.Name, c.HolderMode, c.HolderCreates));
    ASSERT_TRUE(holder->WaitForSignal());
    DosHandle h = kNoHandle;
    ASSERT_EQ(c.Create ? DosCreate(c.Name, true, h) : DosOpen(c.Name, c.Mode, true, h),
              kAccessDenied);
    const double started = NowMs();
    HostWaitForOpen(c.Name, c.Mode, c.Create, kLongBound);
    EXPECT_LT(NowMs() - started, kLongBound / 2);
    char tag = 0;
    ASSERT_TRUE(holder->WaitForSignal(&tag));
    EXPECT_EQ(tag, 'c');
    EXPECT_EQ(c.Create ? DosCreate(c.Name, true, h) : DosOpen(c.Name, c.Mode, true, h), kDosOk);
    DosClose(h);
    holder->Release();
    EXPECT_EQ(holder->Wait(), 0);
  }
}

// The refusing open goes between the refused attempt and the wait: closed, or its process
// killed. There is nothing left to see, so the wait ends at once, not after its bound, and
// what it tried on the way is not left claimed: a deny-all open goes in afterwards.
TEST_F(BusyWaitTest, AnOpenWaitWhoseRefusingOpenHasGoneAlreadyEndsAtOnce) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "closed");
    std::unique_ptr<ChildProcess> holder(new ChildProcess([](ChildProcess& self) {
      DosHandle h = kNoHandle;
      if (DosOpen("KORVEL.DAT", kReadWriteDenyAll, true, h) != kDosOk) return 1;
      self.Signal('!');
      self.WaitForRelease();
      DosClose(h);
      self.Signal('c');
      self.WaitForRelease();
      return 0;
    }));
    ASSERT_TRUE(holder->WaitForSignal());
    DosHandle h = kNoHandle;
    ASSERT_EQ(DosOpen("KORVEL.DAT", kReadWriteDenyNone, true, h), kAccessDenied);
    if (killed) {
      holder->Kill();
      holder->Wait();
    } else {
      holder->Release();
      char tag = 0;
      ASSERT_TRUE(holder->WaitForSignal(&tag));
      ASSERT_EQ(tag, 'c');
    }
    const double started = NowMs();
    HostWaitForOpen("KORVEL.DAT", kReadWriteDenyNone, false, kLongBound);
    EXPECT_LT(NowMs() - started, kLongBound / 2);
    ASSERT_EQ(DosOpen("KORVEL.DAT", kReadWriteDenyAll, true, h), kDosOk);
    DosClose(h);
    if (!killed) {
      holder->Release();
      EXPECT_EQ(holder->Wait(), 0);
    }
  }
}

// A writable open is also kept out while another open checks, holding the sharing guard: the
// wait ends when the guard is let go, and lasts its bound while it is not.
TEST_F(BusyWaitTest, AnOpenWaitOnTheSharingGuardEndsWhenItIsLetGo) {
  for (const bool forever : {false, true}) {
    SCOPED_TRACE(forever ? "never let go" : "let go");
    std::unique_ptr<ChildProcess> holder(new ChildProcess([=](ChildProcess& self) {
      const int fd = open("KORVEL.DAT", O_RDWR);
      struct flock guard {};
      guard.l_type = F_WRLCK;
      guard.l_whence = SEEK_SET;
      guard.l_start = kSharingGuardByte;
      guard.l_len = 1;
      if (fd < 0 || fcntl(fd, F_OFD_SETLK, &guard) != 0) return 1;
      self.Signal('!');
      if (!forever) {
        usleep(kHoldUs);
        guard.l_type = F_UNLCK;
        fcntl(fd, F_OFD_SETLK, &guard);
        self.Signal('u');
      }
      self.WaitForRelease();
      return 0;
    }));
    ASSERT_TRUE(holder->WaitForSignal());
    DosHandle h = kNoHandle;
    const uint32_t bound = forever ? kShortBound : kLongBound;
    const double started = NowMs();
    HostWaitForOpen("KORVEL.DAT", kReadWriteDenyNone, false, bound);
    const double took = NowMs() - started;
    if (forever) {
      EXPECT_GE(took, bound - 1);
    } else {
      EXPECT_LT(took, bound / 2);
      char tag = 0;
      ASSERT_TRUE(holder->WaitForSignal(&tag));
      EXPECT_EQ(tag, 'u');
      EXPECT_EQ(DosOpen("KORVEL.DAT", kReadWriteDenyNone, true, h), kDosOk);
      DosClose(h);
    }
    holder->Release();
    EXPECT_EQ(holder->Wait(), 0);
  }
}

// A refusal that no other open causes (a read-only file, a file that is not there, a FIFO,
// which the wait must not block on either): the wait has nothing to end on and lasts its bound.
TEST_F(BusyWaitTest, AnOpenWaitWithNoOtherOpenToWaitForLastsItsBound) {
  WriteFile(dir.At("RDONLY.DAT"), "read only");
  ASSERT_EQ(chmod(dir.At("RDONLY.DAT").c_str(), 0444), 0);
  ASSERT_EQ(mkfifo(dir.At("PIPE.DAT").c_str(), 0444), 0);
  for (const char* name : {"RDONLY.DAT", "MISSING.DAT", "PIPE.DAT"}) {
    SCOPED_TRACE(name);
    const double started = NowMs();
    HostWaitForOpen(name, kReadWriteDenyNone, false, kShortBound);
    EXPECT_GE(NowMs() - started, kShortBound - 1);
  }
}

int g_alarms = 0;
void CountAlarm(int) { ++g_alarms; }

// The waits' timer signal is the program's own again afterwards, and no tick of theirs
// reaches the handler that was there before.
TEST_F(BusyWaitTest, TheWaitsLeaveTheSignalHandlingAsTheyFoundIt) {
  struct sigaction mine {
  }, before{}, after{};
  mine.sa_handler = CountAlarm;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &mine, &before), 0);
  g_alarms = 0;
  std::unique_ptr<ChildProcess> holder(NewRegionHolder(0, 52, true));
  ASSERT_TRUE(holder->WaitForSignal());
  DosHandle h = OpenData();
  HostWaitForRegion(h, 0, 52, 50);
  usleep(20 * 1000);
  EXPECT_EQ(g_alarms, 0);
  ASSERT_EQ(sigaction(SIGALRM, &before, &after), 0);
  EXPECT_EQ(after.sa_handler, CountAlarm);
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  EXPECT_FALSE(sigismember(&blocked, SIGALRM));
  holder->Release();
  DosClose(h);
}

}  // namespace
}  // namespace korvel::platform
