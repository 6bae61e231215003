/*
 * Checks the line that tells why a run failed: the message, the file failure noted last, and how
 * far the door lines of the call got. FailureLine takes only the message and finds the rest in
 * program-wide notes, so a case first notes the door lines, then what became of them, then the
 * file failure, and only then asks for the line.
 */
#include "run/failure_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/file_failure.h"
#include "run/call_doors.h"
#include "run/run_state.h"

namespace korvel::run {
namespace {

// The notes outlive a test, so they are cleared before and after each one; otherwise door lines of
// one test would turn up in the line of another.
class FailureLineTest : public ::testing::Test {
 protected:
  FailureLineTest() {
    platform::ForgetFileFailure();
    NoteCallDoorLines({});
    // The advice to run the program again quotes this name.
    run::State().ConfigFileName = "KORVEL.1";
  }
  ~FailureLineTest() override {
    platform::ForgetFileFailure();
    NoteCallDoorLines({});
  }
};

// A call of three door lines, and how far a run got with them before it failed.
TEST_F(FailureLineTest, NamesTheDoorsCountedAndTheDoorLinesLeft) {
  struct Case {
    const char* What;
    std::function<void()> Progress;
    std::string Tail;  // what follows the message and the file
  };
  const Case cases[] = {
      {"failed before the first door", [] {}, "; door lines left: CHESS, ..\\BBS\\MESS3.BAT, TW"},
      {"one counted, one skipped, one left",
       [] {
         // The second line is noted under a name that is not its text, so the lines left cannot
         // come from matching names: two of three lines are dealt with, which leaves TW. A skipped
         // door is dealt with but adds no use.
         NoteDoorCounted("CHESS", 12);
         NoteDoorNotCounted("Message Door", "not on DOORS.MNU");
       },
       "; 1 use of this call is counted in KORVEL.DAT (CHESS); door lines left: TW: once the "
       "cause is mended, korvel KORVEL.1 counts the door lines left and rewrites the "
       "bulletins"},
      {"two counted under their menus' names, none left",
       [] {
         NoteDoorCounted("CHESS", 12);
         NoteDoorCounted("Message Door", 3);
         NoteDoorNotCounted("TW", "its level is above the security level");
       },
       "; 2 uses of this call are counted in KORVEL.DAT (CHESS, Message Door): once the cause "
       "is mended, korvel KORVEL.1 rewrites the bulletins without counting again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Noting the lines starts a new call and drops the counts of the case before.
    NoteCallDoorLines({"CHESS", "..\\BBS\\MESS3.BAT", "TW"});
    c.Progress();
    platform::NoteFileFailure("/board/KORVEL.DAT", "held by another process");
    // The path as the host makes it full (a drive in front on Windows).
    EXPECT_EQ(FailureLine("ERROR: Unable to open Door Data File"),
              "korvel: ERROR: Unable to open Door Data File: " +
                  platform::FullPath("/board/KORVEL.DAT") + ": held by another process" + c.Tail);
  }
}

// With nothing noted, the line gets no file, no list of doors and no advice.
TEST_F(FailureLineTest, ACallWithoutDoorLinesAndNoFileFailureIsTheMessageAlone) {
  EXPECT_EQ(FailureLine("Node Path is incorrect"), "korvel: Node Path is incorrect");
  EXPECT_EQ(FileFailureDetail(), "");
}

}  // namespace
}  // namespace korvel::run
