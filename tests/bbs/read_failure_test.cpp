// The board's readers (menus, caller log, node record) when a read of their file fails in the
// host (a broken disk, a file server gone): never taken for the end of the file, always the
// step's own error and a run that is no success.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bbs/caller_log.h"
#include "bbs/door_menu.h"
#include "bbs/node_record.h"
#include "board_fixture.h"
#include "platform/dos_error.h"
#include "share/record_file.h"
#include "share/shared_open.h"
#include "support/refused_transfers.h"

namespace korvel::test {
namespace {

const std::string kBatchPrefix = std::string(kNodePath) + "\\";

// Lines enough to take a menu or log past its first 128-byte fill.
std::string Filler(const std::string& shape, int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += shape + std::to_string(i) + ",O,1\r\n";
  return lines;
}

struct ReadFailureCase {
  const char* Label;
  const char* File;  // under the scratch directory
  std::string Content;
  int FailingRead;  // the fill of the file that fails (1 for the first)
  std::function<void()> Read;
  int Row;  // where the message stands
  std::string Message;
  int ExitCode;
};

class ReadFailureTest : public BoardTest {};

TEST_F(ReadFailureTest, AFailedReadEndsTheRunWithTheStepsError) {
  const std::string menu = "H,Header,1\r\n" + Filler("A,OTHER", 10) + "B,CHESS,C,5\r\n";
  const std::string batchMenu = "H,Header,1\r\n" + Filler("1,Other", 10) + "7,Trivia,5\r\n";
  const std::string log = std::string(bbs::CallSeparator) + "\r\n" + Filler("A call line ", 10);
  auto lookup = [](std::string door) {
    return [door]() mutable { bbs::LookupMenuDoor(door, 100, kNodePath); };
  };
  auto readLog = [] {
    bbs::LogLineArray lines;
    int16_t count = 0;
    uint64_t start = 0;
    bbs::ReadCallerLog("BBS\\MWORK\\CALLERS.LOG", lines, count, start);
  };
  const std::string logMessage = "Read error: BBS\\MWORK\\CALLERS.LOG!";
  const ReadFailureCase cases[] = {
      {"door list, the header", "BBS/NODE1/NWORK/DOORS.MNU", menu, 1, lookup("CHESS"), 9,
       "ERROR Reading DOORS.MNU!", 1},
      {"door list, before the door's line", "BBS/NODE1/NWORK/DOORS.MNU", menu, 2, lookup("CHESS"),
       9, "ERROR Reading DOORS.MNU!", 1},
      {"door list, the end test after the last line", "BBS/NODE1/NWORK/DOORS.MNU",
       menu + Filler("C,MORE", 1), 3, lookup("NOT LISTED"), 9, "ERROR Reading DOORS.MNU!", 1},
      {"menu file, the header", "BBS/NODE1/NWORK/MESSAGE.MNU", batchMenu, 1,
       lookup(kBatchPrefix + "MESS7.BAT"), 9, "ERROR Reading MESSAGE.MNU!", 1},
      {"menu file, before the key's line", "BBS/NODE1/NWORK/MAIN.MNU", batchMenu, 2,
       lookup(kBatchPrefix + "MAIN7.BAT"), 9, "ERROR Reading MAIN.MNU!", 1},
      {"caller log, the first fill", "BBS/MWORK/CALLERS.LOG", log, 1, readLog, 1, logMessage, 1},
      {"caller log, a later fill", "BBS/MWORK/CALLERS.LOG", log, 2, readLog, 1, logMessage, 1},
      {"node record", "BBS/NODE1/NODE.DAT", std::string(256, '\1'), 1,
       [] { bbs::ResolveDisplayDir(kMainPath, kNodePath); }, 9, "ERROR Reading NODE.DAT!", 1},
  };
  for (bool share : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Label) + (share ? ", SHARE loaded" : ", no SHARE"));
      ScratchDir board;
      platform::ConsoleResetForTest();
      Fake().ShareLoaded = share;
      WriteFile(c.File, c.Content);
      RefusedTransfers failing;
      failing.State().Code = platform::kGeneralFailure;
      const int at = c.FailingRead;
      failing.State().RefuseRead = [at](int read) { return read == at; };

      EXPECT_EQ(ExitCodeOf(c.Read), c.ExitCode);
      EXPECT_EQ(failing.State().Refused, 1);
      EXPECT_EQ(ScreenRow(c.Row), c.Message);
      EXPECT_EQ(OneSecondWaits(Fake()), 0);  // a failure is not retried as a busy file
    }
  }
}

// Args: DOS name. Holds the file open for reading and writing, denying both to others.
KORVEL_CHILD_BODY(HoldFileDenyAll) {
  share::RecordFile f{};
  if (!share::OpenSharedFile(f, args[0], 1, share::kAccessReadWrite, share::kShareDenyReadWrite))
    return 1;
  self.Signal();
  self.WaitForRelease();
  return 0;
}

// Only a board with no caller log yet is a run without a call; a log that is there but stays
// busy through every open holds a call that goes uncounted, and the run is no success.
TEST_F(ReadFailureTest, ACallerLogThatCannotBeOpenedEndsWithCodeOneUnlessItIsMissing) {
  WriteFile("BBS/MWORK/CALLERS.LOG", std::string(bbs::CallSeparator) + "\r\nA\r\n");
  ChildProcess other(ChildBodyCall{"HoldFileDenyAll", {"BBS\\MWORK\\CALLERS.LOG"}});
  ASSERT_TRUE(other.WaitForSignal());
  bbs::LogLineArray lines;
  int16_t count = 0;
  uint64_t start = 0;

  EXPECT_EQ(ExitCodeOf([&] { bbs::ReadCallerLog("BBS\\MWORK\\CALLERS.LOG", lines, count, start); }),
            1);
  EXPECT_EQ(ScreenRow(1), "Error opening file: BBS\\MWORK\\CALLERS.LOG!");
  EXPECT_EQ(OneSecondWaits(Fake()), 60);
  other.Release();
  EXPECT_EQ(other.Wait(), 0);
}

// The end of the data keeps its meaning: the same reads that end early as the file does give
// the documented answers, and a short node record still chooses the main display directory.
TEST_F(ReadFailureTest, TheEndOfTheDataIsNoFailure) {
  WriteFile("BBS/NODE1/NWORK/DOORS.MNU", "H,Header,1\r\n" + Filler("A,OTHER", 10));
  std::string door = "CHESS";
  EXPECT_FALSE(bbs::LookupMenuDoor(door, 100, kNodePath));

  WriteFile("BBS/NODE1/NODE.DAT", std::string(100, '\1'));
  EXPECT_EQ(bbs::ResolveDisplayDir(kMainPath, kNodePath), "BBS\\DISPLAY\\");
}

}  // namespace
}  // namespace korvel::test
