// The door data file's failures as the Linux host makes them: a current directory that is
// gone, names that are a FIFO or a device, and a file size limit (which the host treats like a
// full disk).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process_setup.h"
#include "support/child_process.h"
#include "usage/door_data_file.h"
#include "usage/usage_fixture.h"

namespace korvel::usage {
namespace {

using test::Door;
using test::ExitCodeOfRecordingZork;

std::vector<DoorUsageRecord> Doors(int count) {
  std::vector<DoorUsageRecord> doors;
  for (int i = 0; i < count; ++i) doors.push_back(Door("DOOR " + std::to_string(i)));
  return doors;
}

class DoorDataFileHostFailureTest : public test::UsageTest {};

TEST_F(DoorDataFileHostFailureTest, ReportsAFileThatCannotBeCreated) {
  // The current directory is gone, so the new file has nowhere to go.
  std::filesystem::remove(std::filesystem::current_path());

  EXPECT_EQ(ExitCodeOfRecordingZork(), 1);
  EXPECT_EQ(test::ScreenRow(9), "ERROR: Unable to create Door Data File");
  EXPECT_EQ(test::OneSecondWaits(Fake()), 0);
}

// A FIFO or a device where the file belongs is no file: the create that finds the name taken
// fails at once, and nothing is written anywhere.
TEST_F(DoorDataFileHostFailureTest, AFifoOrADeviceIsNoFileAndCannotBeCreated) {
  const struct {
    const char* What;
    std::function<void()> Make;
  } cases[] = {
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

TEST_F(DoorDataFileHostFailureTest, ReportsAWriteThatDoesNotReachTheDisk) {
  // The disk (here a file size limit) has room for 36 bytes of the new door's record.
  test::WriteDoorFile(Doors(19));
  const std::string before = test::DoorFileBytes();
  test::ChildProcess run([](test::ChildProcess&) {
    platform::ProcessSetUp();
    struct rlimit limit {
      19 * kDoorRecordSize + 36, 19 * kDoorRecordSize + 36
    };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    if (ExitCodeOfRecordingZork() != 1) return 11;
    return test::ScreenRow(9) == "ERROR: Unable to write to Door Data File" ? 0 : 12;
  });
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(test::DoorFileBytes().substr(0, before.size()), before);
}

}  // namespace
}  // namespace korvel::usage
