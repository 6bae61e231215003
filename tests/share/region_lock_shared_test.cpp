// Shared region locks against other processes: readers of a region go on together, and an
// exclusive lock and a shared one exclude each other.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "share/record_file.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "share_fixture.h"

namespace korvel::share {
namespace {

using test::ChildProcess;
using test::CountedWaits;
using test::HoldRegion;
using test::HoldRegionShared;
using test::Holds;
using test::ProbeLock;
using test::WriteFile;

constexpr uint16_t kSize = 52;
const std::vector<uint32_t> kSixtyRefusals(60, 1000);

class SharedRegionLockTest : public test::ShareTest {
 protected:
  SharedRegionLockTest() { WriteFile(At("KORVEL.DAT"), std::string(100 * kSize, '\0')); }
  ~SharedRegionLockTest() override {
    if (data_.IsOpen) CloseRecordFile(data_);
  }

  platform::DosHandle OpenData() {
    EXPECT_TRUE(OpenSharedFile(data_, "KORVEL.DAT", kSize, 2, 64));
    return FileHandle(data_);
  }

  RecordFile data_{};
};

// Two other nodes read overlapping records under shared locks at once (records 5 and 20,
// bytes 5 to 56 and 20 to 71), and a third reader joins them at once. A writer of a record
// overlapping either is refused while either holds its lock, and goes in once both let go.
TEST_F(SharedRegionLockTest, ReadersHoldARegionTogetherAndAWriterWaitsForAllOfThem) {
  ChildProcess first(HoldRegionShared("KORVEL.DAT", 5, kSize));
  ASSERT_TRUE(Holds(first));
  ChildProcess second(HoldRegionShared("KORVEL.DAT", 20, kSize));
  ASSERT_TRUE(Holds(second)) << "a second reader of an overlapping region goes in";

  platform::DosHandle h = OpenData();
  EXPECT_EQ(LockRegionShared(h, 10, kSize), 0);
  EXPECT_TRUE(Fake().Delays.empty()) << "a reader does not wait for readers";
  EXPECT_EQ(UnlockRegion(h, 10, kSize), 0);

  struct Step {
    const char* What;
    ChildProcess* LetGo;
    uint16_t Writer;  // the result of a fresh process's exclusive attempt on record 30
  } steps[] = {
      {"both hold", nullptr, 33}, {"the first let go", &first, 33}, {"both let go", &second, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.What);
    if (step.LetGo != nullptr) {
      step.LetGo->Release();
      EXPECT_EQ(step.LetGo->Wait(), 0);
    }
    EXPECT_EQ(ProbeLock("KORVEL.DAT", 30, kSize), step.Writer);
    Fake().Delays.clear();
    EXPECT_EQ(LockRegion(h, 30, kSize), step.Writer);
    EXPECT_EQ(Fake().Delays, step.Writer == 0 ? std::vector<uint32_t>{} : kSixtyRefusals);
    if (step.Writer == 0) UnlockRegion(h, 30, kSize);
  }
}

// Another node writes record 5 under an exclusive lock: a reader of an overlapping record is
// refused for the minute of retries, one of a record beyond it goes in at once; and the
// writer itself is refused while this node reads.
TEST_F(SharedRegionLockTest, AReaderAndAWriterExcludeEachOther) {
  {
    ChildProcess writer(HoldRegion("KORVEL.DAT", 5, kSize));
    ASSERT_TRUE(Holds(writer));
    platform::DosHandle h = OpenData();
    struct Case {
      uint32_t Record;
      uint16_t Result;
    };
    for (const Case& c : {Case{0, 33}, Case{56, 33}, Case{57, 0}}) {
      SCOPED_TRACE(c.Record);
      Fake().Delays.clear();
      EXPECT_EQ(LockRegionShared(h, c.Record, kSize), c.Result);
      EXPECT_EQ(Fake().Delays, c.Result == 0 ? std::vector<uint32_t>{} : kSixtyRefusals);
      if (c.Result == 0) UnlockRegion(h, c.Record, kSize);
    }
  }
  platform::DosHandle h = FileHandle(data_);
  ASSERT_EQ(LockRegionShared(h, 5, kSize), 0);
  EXPECT_EQ(ProbeLock("KORVEL.DAT", 40, kSize), 33);
  EXPECT_EQ(UnlockRegion(h, 5, kSize), 0);
  EXPECT_EQ(ProbeLock("KORVEL.DAT", 40, kSize), 0);
}

// A writer that lets go after a few seconds: the reader's wait ends on the region, and a
// later attempt of the series goes in.
TEST_F(SharedRegionLockTest, AReaderGoesInOnALaterAttemptOnceTheWriterLetsGo) {
  ChildProcess writer(HoldRegion("KORVEL.DAT", 0, kSize, 3000));
  ASSERT_TRUE(Holds(writer));
  platform::DosHandle h = OpenData();
  CountedWaits waits(true);
  EXPECT_EQ(LockRegionShared(h, 0, kSize), 0);
  EXPECT_GE(waits.Count(), 1);
  EXPECT_LT(waits.Count(), 60);
  EXPECT_EQ(ProbeLock("KORVEL.DAT", 0, kSize), 33) << "the region is this node's to read";
  UnlockRegion(h, 0, kSize);
}

}  // namespace
}  // namespace korvel::share
