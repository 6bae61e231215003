#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process_setup.h"
#include "share/record_file.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "support/child_process.h"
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

int HoldTheFile(test::ChildProcess& self, OtherNode node) {
  share::RecordFile f{};
  if (!share::OpenSharedFile(f, kDoorDataFileName, kDoorRecordSize, 2, node.Sharing)) return 2;
  if (node.LockedRecord >= 0 &&
      share::LockRegion(share::FileHandle(f), static_cast<uint32_t>(node.LockedRecord),
                        kDoorRecordSize) != 0)
    return 3;
  self.Signal();
  self.WaitForRelease();
  return 0;
}

// Records a use of ZORK; the exit code when that ended the program, -1 when it returned.
int ExitCodeOfRecordingZork() {
  try {
    RecordDoorUse("ZORK", 5);
  } catch (const test::ProgramExit& exit) {
    return exit.Code;
  }
  return -1;
}

class DoorDataFileFailureTest : public test::UsageTest {};

TEST_F(DoorDataFileFailureTest, EndsOnTheFileErrorScreenAfterTheRetries) {
  // The program ends with the file still open, as the operating system would close it; the
  // open that is refused therefore comes first.
  const FailureCase cases[] = {
      {"the file stays open deny read and write", 2, {16, -1},
       "ERROR: Unable to open Door Data File"},
      // Record 3's region (bytes 3 to 54) covers record 0's (0 to 51).
      {"a nearby record stays locked during the search", 3, {64, 3},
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
    test::ChildProcess node([&](test::ChildProcess& self) { return HoldTheFile(self, c.Node); });
    ASSERT_TRUE(node.WaitForSignal()) << "other node ended with " << node.Wait();

    EXPECT_EQ(ExitCodeOfRecordingZork(), 1);
    EXPECT_EQ(test::ScreenRow(7), "   The following file error was reported:");
    EXPECT_EQ(test::ScreenRow(9), c.Message);
    EXPECT_EQ(test::OneSecondWaits(Fake()), 60);
    EXPECT_EQ(test::DoorFileBytes(), before);
    node.Release();
    EXPECT_EQ(node.Wait(), 0);
  }
}

TEST_F(DoorDataFileFailureTest, ReportsAFileThatCannotBeCreated) {
  // The current directory is gone, so the new file has nowhere to go.
  std::filesystem::remove(std::filesystem::current_path());

  EXPECT_EQ(ExitCodeOfRecordingZork(), 1);
  EXPECT_EQ(test::ScreenRow(9), "ERROR: Unable to create Door Data File");
  EXPECT_EQ(test::OneSecondWaits(Fake()), 0);
}

// A directory, a FIFO or a device where the file belongs is no file: the create that finds the
// name taken fails at once, and nothing is written anywhere.
TEST_F(DoorDataFileFailureTest, ANameThatIsNoFileCannotBeCreated) {
  const struct {
    const char* What;
    std::function<void()> Make;
  } cases[] = {
      {"directory", [] { std::filesystem::create_directory(kDoorDataFileName); }},
      {"fifo", [] { mkfifo(std::string(kDoorDataFileName).c_str(), 0666); }},
      {"device", [] { std::filesystem::create_symlink("/dev/null", kDoorDataFileName); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Fake().Delays.clear();
    platform::ConsoleResetForTest();
    std::filesystem::remove_all(kDoorDataFileName);
    c.Make();
    EXPECT_EQ(ExitCodeOfRecordingZork(), 1);
    EXPECT_EQ(test::ScreenRow(9), "ERROR: Unable to create Door Data File");
    EXPECT_EQ(test::OneSecondWaits(Fake()), 0);
  }
  std::filesystem::remove_all(kDoorDataFileName);
}

TEST_F(DoorDataFileFailureTest, ReportsAWriteThatDoesNotReachTheDisk) {
  // The disk (here a file size limit) has room for 36 bytes of the new door's record.
  test::WriteDoorFile(Doors(19));
  const std::string before = test::DoorFileBytes();
  test::ChildProcess run([](test::ChildProcess&) {
    platform::ProcessSetUp();
    struct rlimit limit {19 * kDoorRecordSize + 36, 19 * kDoorRecordSize + 36};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    if (ExitCodeOfRecordingZork() != 1) return 11;
    return test::ScreenRow(9) == "ERROR: Unable to write to Door Data File" ? 0 : 12;
  });
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(test::DoorFileBytes().substr(0, before.size()), before);
}

}  // namespace
}  // namespace korvel::usage
