// Region locks against a second process that holds a region, as another node would.
#include "share/region_lock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "share/io_result.h"
#include "share/shared_open.h"
#include "share_fixture.h"

namespace korvel::share {
namespace {

using test::ChildProcess;
using test::CountedWaits;
using test::HoldRegion;
using test::Holds;
using test::ProbeLock;
using test::WriteFile;

constexpr uint16_t kSize = 52;

class RegionLockTest : public test::ShareTest {
 protected:
  RegionLockTest() { WriteFile(At("KORVEL.DAT"), std::string(100 * kSize, '\0')); }

  // This node's open of the data file, deny none, as the door data users open it.
  platform::DosHandle OpenData() {
    EXPECT_TRUE(OpenSharedFile(data_, "KORVEL.DAT", kSize, 2, 64));
    return FileHandle(data_);
  }
  ~RegionLockTest() override {
    if (data_.IsOpen) CloseRecordFile(data_);
  }

  RecordFile data_{};
};

TEST_F(RegionLockTest, AFreeRegionIsLockedAtTheFirstAttempt) {
  platform::DosHandle h = OpenData();
  EXPECT_EQ(LockRegion(h, 3, kSize), 0);
  EXPECT_TRUE(Fake().Delays.empty());
  EXPECT_EQ(ProbeLock("KORVEL.DAT", 3 + kSize - 1, 1), 33);
  UnlockRegion(h, 3, kSize);
  EXPECT_EQ(ProbeLock("KORVEL.DAT", 3, kSize), 0);
  EXPECT_FALSE(IoPending());
}

// Another node holds record 5 (bytes 5 to 56). Records closer than 52 overlap it.
TEST_F(RegionLockTest, ARecordRegionWaitsWhileAnotherNodeHoldsAnOverlappingOne) {
  ChildProcess holder(HoldRegion("KORVEL.DAT", 5, kSize));
  ASSERT_TRUE(Holds(holder));
  platform::DosHandle h = OpenData();
  struct Case {
    uint32_t Record;
    uint16_t Result;
  };
  for (const Case& c : {Case{0, 33}, Case{40, 33}, Case{56, 33}, Case{57, 0}, Case{99, 0}}) {
    SCOPED_TRACE(c.Record);
    Fake().Delays.clear();
    EXPECT_EQ(LockRegion(h, c.Record, kSize), c.Result);
    if (c.Result == 0) {
      EXPECT_TRUE(Fake().Delays.empty());
      UnlockRegion(h, c.Record, kSize);
    } else {
      EXPECT_EQ(Fake().Delays, std::vector<uint32_t>(60, 1000));
    }
  }
}

// A region that stays locked: 60 attempts, the 59 waits between them on the region itself,
// the last one a plain second, and the series gives up after a minute of the fake clock.
TEST_F(RegionLockTest, ARegionThatStaysLockedIsGivenUpAfter60AttemptsAndAMinute) {
  ChildProcess holder(HoldRegion("KORVEL.DAT", 0, kSize));
  ASSERT_TRUE(Holds(holder));
  platform::DosHandle h = OpenData();
  const uint64_t started = Fake().NowMs;
  EXPECT_EQ(LockRegion(h, 0, kSize), 33);
  EXPECT_EQ(Fake().RegionWaits, 59);
  EXPECT_EQ(Fake().Delays, std::vector<uint32_t>(60, 1000));
  EXPECT_EQ(Fake().NowMs - started, 60000u);
  holder.Release();
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(ProbeLock("KORVEL.DAT", 0, kSize), 0);  // the failed series left nothing locked
}

// A handle that is not open is no busy region: asking again cannot help.
TEST_F(RegionLockTest, AHandleNotOpenGives6AtOnce) {
  EXPECT_EQ(LockRegion(platform::kNoHandle, 0, kSize), 6);
  EXPECT_TRUE(Fake().Delays.empty());
  platform::DosHandle h = OpenData();
  CloseRecordFile(data_);
  EXPECT_EQ(LockRegion(h, 0, kSize), 6);
  EXPECT_TRUE(Fake().Delays.empty());
}

TEST_F(RegionLockTest, ARegionReleasedAfterSomeSecondsIsLockedOnALaterAttempt) {
  ChildProcess holder(HoldRegion("KORVEL.DAT", 0, 256, 3000));
  ASSERT_TRUE(Holds(holder));
  platform::DosHandle h = OpenData();
  CountedWaits waits(true);
  EXPECT_EQ(LockRegion(h, 0, 256), 0);
  EXPECT_GE(waits.Count(), 1);
  EXPECT_LT(waits.Count(), 60);
  UnlockRegion(h, 0, 256);
}

TEST_F(RegionLockTest, AKilledHolderReleasesItsRegions) {
  ChildProcess holder(HoldRegion("KORVEL.DAT", 0, kSize));
  ASSERT_TRUE(Holds(holder));
  EXPECT_EQ(ProbeLock("KORVEL.DAT", 0, kSize), 33);
  holder.Kill();
  EXPECT_EQ(holder.Wait(), -9);
  platform::DosHandle h = OpenData();
  EXPECT_EQ(LockRegion(h, 0, kSize), 0);
  EXPECT_TRUE(Fake().Delays.empty());
  UnlockRegion(h, 0, kSize);
}

TEST_F(RegionLockTest, TheWholeTextFileLockCoversBytes0To999999998OfAnEmptyFile) {
  // A bulletin just created is still empty; its lock succeeds at once.
  TextFile bulletin;
  ASSERT_TRUE(CreateSharedText(bulletin, "BULL.BBS", 1, 16));
  ASSERT_EQ(LockTextFile(bulletin), 0);
  EXPECT_TRUE(Fake().Delays.empty());
  UnlockTextFile(bulletin);
  CloseText(bulletin);
  // The region of the whole-file lock, probed on an empty file that other opens may share.
  TextFile log;
  ASSERT_TRUE(OpenSharedText(log, "BULL.BBS", 0, 64));
  ASSERT_EQ(LockTextFile(log), 0);
  EXPECT_EQ(ProbeLock("BULL.BBS", 0, 1), 33);
  EXPECT_EQ(ProbeLock("BULL.BBS", 999999998, 1), 33);
  EXPECT_EQ(ProbeLock("BULL.BBS", 999999999, 1), 0);
  UnlockTextFile(log);
  EXPECT_EQ(ProbeLock("BULL.BBS", 0, WholeFileLockLength), 0);
  CloseText(log);
  EXPECT_EQ(IoResult(), 0);
}

// Without SHARE nothing is locked: every lock succeeds at once, whatever the handle, and an
// unlock makes no call.
class NoShareLockTest : public RegionLockTest, public ::testing::WithParamInterface<bool> {
 protected:
  void ShareOff() {
    if (GetParam()) {
      Fake().ShareServiceError = true;  // with status FFh
    } else {
      Fake().ShareLoaded = false;
    }
  }
};

INSTANTIATE_TEST_SUITE_P(NotLoaded, NoShareLockTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ServiceError" : "NotInstalled");
                         });

TEST_P(NoShareLockTest, EveryLockSucceedsAtOnce) {
  ShareOff();
  EXPECT_EQ(LockRegion(platform::kNoHandle, 0, kSize), 0);
  EXPECT_EQ(LockRegion(4000, 0, WholeFileLockLength), 0);
  TextFile neverOpened;
  AssignSharedText(neverOpened, "NONE.TXT");
  EXPECT_EQ(LockTextFile(neverOpened), 0);
  UnlockTextFile(neverOpened);
  EXPECT_TRUE(Fake().Delays.empty());
  EXPECT_FALSE(IoPending());
}

TEST_P(NoShareLockTest, ARegionHeldElsewhereIsNotWaitedFor) {
  ChildProcess holder(HoldRegion("KORVEL.DAT", 0, kSize));
  ASSERT_TRUE(Holds(holder));
  platform::DosHandle h = OpenData();
  ShareOff();
  EXPECT_EQ(LockRegion(h, 0, kSize), 0);
  EXPECT_TRUE(Fake().Delays.empty());
}

TEST_P(NoShareLockTest, AnUnlockMakesNoCall) {
  platform::DosHandle h = OpenData();
  ASSERT_EQ(LockRegion(h, 10, kSize), 0);  // taken while SHARE is loaded
  ShareOff();
  UnlockRegion(h, 10, kSize);
  EXPECT_EQ(ProbeLock("KORVEL.DAT", 10, kSize), 33);  // still held
  Fake().ShareLoaded = true;
  Fake().ShareServiceError = false;
  UnlockRegion(h, 10, kSize);
  EXPECT_EQ(ProbeLock("KORVEL.DAT", 10, kSize), 0);
}

}  // namespace
}  // namespace korvel::share
