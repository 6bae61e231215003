#include "usage/door_data_bound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/file_failure.h"
#include "support/file_size.h"
#include "support/refused_transfers.h"
#include "usage/door_data_file.h"
#include "usage/usage_fixture.h"

namespace korvel::usage {
namespace {

using test::Door;
using test::kToday;

constexpr uint64_t kBoundBytes = uint64_t{kMostDoorRecords} * kDoorRecordSize;

// The bulletins page 15 records and show page numbers of at most five digits; a record number
// is signed 32-bit and a record's bytes lie within what a 32-bit DOS offset reaches.
TEST(DoorDataBound, LiesWithinThePagesAndTheRecordNumbers) {
  EXPECT_EQ(kMostDoorRecords, 99999u * 15u);
  EXPECT_FALSE(BeyondDoorDataBound(1400000)) << "the boards of the tests and benchmarks";
  EXPECT_FALSE(BeyondDoorDataBound(kMostDoorRecords));
  EXPECT_TRUE(BeyondDoorDataBound(kMostDoorRecords + 1));
  EXPECT_TRUE(BeyondDoorDataBound(uint64_t{1} << 40));
  EXPECT_EQ(DoorDataBoundText(), "1,499,985 records (99,999 pages of 15)");
}

struct BoundCase {
  const char* What;
  uint64_t Size;  // KORVEL.DAT's size in bytes, ZORK's record first, the rest sparse
  bool Refused;
};

class DoorDataBoundTest : public test::UsageTest {};

// The door is record 0, so a use that goes through stops its search there, however large the
// file: the edge of the bound costs nothing to reach.
TEST_F(DoorDataBoundTest, AFileBeyondTheBoundIsRefusedBeforeAnythingIsWritten) {
  const BoundCase cases[] = {
      {"at the bound", kBoundBytes, false},
      {"at the bound, with a trailing fragment", kBoundBytes + kDoorRecordSize - 1, false},
      {"one record beyond", kBoundBytes + kDoorRecordSize, true},
      {"4 GiB, what a DOS size can say", uint64_t{1} << 32, true},
      {"2^40 bytes, sparse", uint64_t{1} << 40, true},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.What);
    platform::ConsoleResetForTest();
    platform::ForgetFileFailure();
    test::WriteDoorFile({Door("ZORK", 2, 30)});
    test::SetFileSize(kDoorDataFileName, c.Size);

    const int exitCode = test::ExitCodeOfRecordingZork();
    EXPECT_EQ(std::filesystem::file_size(kDoorDataFileName), c.Size);
    const DoorUsageRecord first = test::ReadDoorRecordAt(0);
    if (!c.Refused) {
      EXPECT_EQ(exitCode, -1);
      test::ExpectSameDoor(first, Door("ZORK", 3, 35, kToday));
      continue;
    }
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(test::ScreenRow(9), kDoorDataOpenFailed);
    test::ExpectSameDoor(first, Door("ZORK", 2, 30));
    EXPECT_EQ(platform::LastFileFailure().HostPath, test::FullHostPath(kDoorDataFileName));
    EXPECT_EQ(platform::LastFileFailure().Reason, BeyondBoundReason());
    EXPECT_EQ(test::OneSecondWaits(Fake()), 0) << "refused at once";
  }
}

// A file at the bound has no room for one more door: the run refuses it rather than make a
// file that the bulletins then refuse. A deleted slot still takes a new door.
TEST_F(DoorDataBoundTest, ANewDoorBeyondTheBoundIsRefused) {
  // Records of zeros (the sparse part) are doors of no name, neither ZORK nor deleted slots:
  // the search walks them all.
  test::WriteDoorFile({Door("A")});
  test::SetFileSize(kDoorDataFileName, kBoundBytes);
  EXPECT_EQ(test::ExitCodeOfRecordingZork(), 1);
  EXPECT_EQ(test::ScreenRow(9), kDoorDataOpenFailed);
  EXPECT_EQ(std::filesystem::file_size(kDoorDataFileName), kBoundBytes);
  EXPECT_EQ(platform::LastFileFailure().Reason, FullAtBoundReason());

  platform::ConsoleResetForTest();
  test::WriteDoorFile({Door("A"), test::Deleted()});
  test::SetFileSize(kDoorDataFileName, kBoundBytes);
  EXPECT_EQ(test::ExitCodeOfRecordingZork(), -1);
  test::ExpectSameDoor(test::ReadDoorRecordAt(1), Door("ZORK", 1, 5, kToday));
  EXPECT_EQ(std::filesystem::file_size(kDoorDataFileName), kBoundBytes);
}

// Another program makes the file huge while a node searches it: the next look at the size
// ends the run, and nothing is written.
TEST_F(DoorDataBoundTest, AFileThatGrowsBeyondTheBoundDuringTheSearchIsRefused) {
  test::WriteDoorFile({Door("A"), Door("B"), Door("C")});
  test::RefusedTransfers growing;
  growing.State().OnlyOfSize = kDoorRecordSize;
  growing.State().RefuseRead = [](int n) {
    if (n == 1) test::SetFileSize(kDoorDataFileName, uint64_t{1} << 40);
    return false;
  };
  EXPECT_EQ(test::ExitCodeOfRecordingZork(), 1);
  EXPECT_EQ(test::ScreenRow(9), kDoorDataOpenFailed);
  EXPECT_EQ(platform::LastFileFailure().Reason, BeyondBoundReason());
  EXPECT_EQ(growing.State().Writes, 0);
  EXPECT_EQ(test::ReadDoorRecordAt(3).DoorName, "") << "no door added at the old end";
}

}  // namespace
}  // namespace korvel::usage
