#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_error.h"
#include "share/record_file.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "support/child_process.h"
#include "support/open_handles.h"
#include "support/refused_transfers.h"
#include "usage/door_data_file.h"
#include "usage/usage_fixture.h"

namespace korvel::usage {
namespace {

using test::Door;

// Another node that holds KORVEL.DAT open, and perhaps one record's region locked, until the
// test lets it go.
struct OtherNode {
  uint16_t Sharing;
  int64_t LockedRecord;  // -1: no lock
};

struct FailureCase {
  const char* What;
  int Records;     // door records in KORVEL.DAT, none of them the door
  OtherNode Node;  // held while the door use is recorded
  const char* Message;
};

std::vector<DoorUsageRecord> Doors(int count) {
  std::vector<DoorUsageRecord> doors;
  for (int i = 0; i < count; ++i) doors.push_back(Door("DOOR " + std::to_string(i)));
  return doors;
}

// Args: the sharing code, the record whose region is locked (-1: none).
KORVEL_CHILD_BODY(HoldTheDoorFile) {
  const auto sharing = static_cast<uint16_t>(std::stoi(args[0]));
  const int64_t lockedRecord = std::stoll(args[1]);
  share::RecordFile f{};
  if (!share::OpenSharedFile(f, kDoorDataFileName, kDoorRecordSize, 2, sharing)) return 2;
  if (lockedRecord >= 0 &&
      share::LockRegion(share::FileHandle(f), static_cast<uint32_t>(lockedRecord),
                        kDoorRecordSize) != 0)
    return 3;
  self.Signal();
  self.WaitForRelease();
  return 0;
}

class DoorDataFileFailureTest : public test::UsageTest {};

TEST_F(DoorDataFileFailureTest, EndsOnTheFileErrorScreenAfterTheRetries) {
  // The program ends with the file still open, as the operating system would close it; the
  // open that is refused therefore comes first.
  const FailureCase cases[] = {
      {"the file stays open deny read and write",
       2,
       {16, -1},
       "ERROR: Unable to open Door Data File"},
      // Record 3's region (bytes 3 to 54) covers record 0's (0 to 51).
      {"a nearby record stays locked during the search",
       3,
       {64, 3},
       "ERROR: Reading Door Data File"},
      // The search of 60 records locks up to byte 110; the end position's region (60 to 111)
      // meets byte 111.
      {"the end position stays locked", 60, {64, 111}, "ERROR: Reading Door Data File"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.What);
    Fake().Delays.clear();
    platform::ConsoleResetForTest();
    test::WriteDoorFile(Doors(c.Records));
    const std::string before = test::DoorFileBytes();
    test::ChildProcess node(test::ChildBodyCall{
        "HoldTheDoorFile", {std::to_string(c.Node.Sharing), std::to_string(c.Node.LockedRecord)}});
    ASSERT_TRUE(node.WaitForSignal()) << "other node ended with " << node.Wait();

    EXPECT_EQ(test::ExitCodeOfRecordingZork(), 1);
    EXPECT_EQ(test::ScreenRow(7), "   The following file error was reported:");
    EXPECT_EQ(test::ScreenRow(9), c.Message);
    EXPECT_EQ(test::OneSecondWaits(Fake()), 60);
    node.Release();
    EXPECT_EQ(node.Wait(), 0);
    EXPECT_EQ(test::DoorFileBytes(), before);
  }
}

// A directory where the file belongs is no file: the create that finds the name taken fails
// at once, and nothing is written anywhere. (Each host adds the names of its own that are no
// file.)
TEST_F(DoorDataFileFailureTest, ANameThatIsNoFileCannotBeCreated) {
  std::filesystem::create_directory(kDoorDataFileName);
  EXPECT_EQ(test::ExitCodeOfRecordingZork(), 1);
  EXPECT_EQ(test::ScreenRow(9), "ERROR: Unable to create Door Data File");
  EXPECT_EQ(test::OneSecondWaits(Fake()), 0);
  std::filesystem::remove_all(kDoorDataFileName);
}

struct TransferFailureCase {
  const char* What;
  bool Write;
  int Failing;  // the record read or write (1 for the first) that fails
  const char* Message;
};

// A read that fails is no trailing fragment: passing the record by would add the door again
// when the record was its own. A write that fails loses the use. Either ends the run, with
// the file as it was.
TEST_F(DoorDataFileFailureTest, ATransferThatFailsEndsTheRunWithTheFileAsItWas) {
  const TransferFailureCase cases[] = {
      {"the read of another door's record", false, 1, "ERROR: Reading Door Data File"},
      {"the read of the door's own record", false, 2, "ERROR: Reading Door Data File"},
      {"the write of the door's record", true, 1, "ERROR: Unable to write to Door Data File"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    platform::ConsoleResetForTest();
    Fake().Delays.clear();
    test::WriteDoorFile({test::Door("A"), test::Door("ZORK", 2, 30), test::Door("B")});
    const std::string before = test::DoorFileBytes();
    test::RefusedTransfers failing;
    failing.State().Code = platform::kGeneralFailure;
    const int at = c.Failing;
    (c.Write ? failing.State().RefuseWrite : failing.State().RefuseRead) = [at](int n) {
      return n == at;
    };

    EXPECT_EQ(test::ExitCodeOfRecordingZork(), 1);
    EXPECT_EQ(failing.State().Refused, 1);
    EXPECT_EQ(test::ScreenRow(9), c.Message);
    EXPECT_EQ(test::OneSecondWaits(Fake()), 0);
    EXPECT_EQ(test::DoorFileBytes(), before);
    EXPECT_EQ(test::OpenHandlesTo(kDoorDataFileName), 0) << "closed before the error screen";
  }
}

}  // namespace
}  // namespace korvel::usage
