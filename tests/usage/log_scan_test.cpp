/*
 * Drives the scan of one caller's log from its text lines to its two results, the rows on the
 * console and the records in the door data file. A door line is paired with the line after it, the
 * two times give the minutes, and the door counts only if a menu lists it at or below the security
 * level. The fixture writes those menus first, since the scan looks the doors up there. Separate
 * tests cover the time arithmetic, the list of door lines by itself, and a scan that resumes after
 * some door lines are done.
 */
#include "usage/log_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "run/run_state.h"
#include "usage/usage_fixture.h"

namespace korvel::usage {
namespace {

using test::Door;
using test::kToday;

// An end earlier than its start is taken as the next day: 09:16 to 09:15 is -1 + 1440 = 1439.
// Hours and minutes are read by position, whatever stands between them, so " 9.05" to "10x07" is
// 62. Text that is not a number counts as zero: "ab:cd" is midnight, and an empty end after 12:00
// gives 720.
TEST(MinutesBetween, CountsFromStartToEndAcrossMidnight) {
  struct Case {
    const char* Start;
    const char* End;
    int16_t Minutes;
  };
  const Case cases[] = {
      {"14:05", "14:32", 27},   {"23:50", "00:10", 20},   {"09:15", "09:15", 0},
      {"09:16", "09:15", 1439}, {"00:00", "23:59", 1439}, {" 9.05", "10x07", 62},
      {"ab:cd", "01:30", 90},   {"12:00", "", 720},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MinutesBetween(c.Start, c.End), c.Minutes) << c.Start << " to " << c.End;
  }
}

constexpr const char* kNodePath = "NODE";
constexpr int16_t kSecurityLevel = 20;
// Three characters longer than a record's name field, so the screen shows it whole while the file
// holds it only up to "DOOM".
const std::string kLongName = "THE VERY LONG NAMED ADVENTURE OF DOOM II";  // 40 characters

class LogScanTest : public test::UsageTest {
 protected:
  // The base class has already set up the scratch directory when this body runs. The last value on
  // a menu line is the level compared with kSecurityLevel: 20 still counts at level 20, while
  // SYSOP SHELL at 255 does not. The line with key 3 in MESSAGE.MNU supplies the description for
  // MESS3.BAT.
  LogScanTest() {
    Menu("DOORS.MNU", {"Door list", "A,CHESS,CHESS.BAT,20", "B,TRADE WARS 2002,TW.BAT,20",
                       "C,DUNGEON,DUNGEON.BAT,10", "D," + kLongName + ",LONG.BAT,20",
                       "S,SYSOP SHELL,SHELL.BAT,255"});
    Menu("MESSAGE.MNU", {"Message menu", "R,Read messages,10", "3,Offline Mail Door,20"});
  }

  static void Menu(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    test::WriteFile(std::string(kNodePath) + "/NWORK/" + name, text);
  }

  // Log lines are numbered from 1, so lines[0] goes to logLines[1] and element 0 stays empty. The
  // count passed on is therefore also the number of the last line.
  static void Scan(const std::vector<std::string>& lines) {
    bbs::LogLineArray logLines{};
    for (std::size_t i = 0; i < lines.size(); ++i) logLines[i + 1] = lines[i];
    ScanCallerLog(logLines, static_cast<int16_t>(lines.size()), kSecurityLevel, kNodePath);
  }

  // A scan that counts no door may leave no data file at all, which reads here as no records.
  static std::vector<DoorUsageRecord> Recorded() {
    if (!std::filesystem::exists(kDoorDataFileName)) return {};
    return test::ReadDoorFile();
  }
};

// Builds the ending that the scan takes times from: "Logoff" and "15:04" give "Logoff at 15:04."
std::string At(const std::string& text, const char* time) { return text + " at " + time + "."; }
std::string DoorLine(const std::string& door, const char* time) {
  return At("Executed door: " + door, time);
}

const std::string kLogon = At("Node 1 logon: SAM WILLIS", "14:00");

TEST_F(LogScanTest, ShowsEachCountedDoorOnItsRowThenTheClosingMessage) {
  Scan({kLogon, DoorLine("CHESS", "14:05"), At("Returned from door", "14:32"),
        DoorLine("SYSOP SHELL", "14:33"), At("Returned from door", "14:35"),
        DoorLine("TRADE WARS 2002", "14:40"), At("Returned from door", "15:00"),
        DoorLine(kLongName, "15:01"), At("Returned from door", "15:03"), At("Logoff", "15:04")});

  const char* const names[] = {"CHESS", "TRADE WARS 2002", kLongName.c_str()};
  // The three counted doors take rows 5 to 7 without a gap; SYSOP SHELL, run between the first
  // two, uses up no row.
  for (int i = 0; i < 3; ++i) {
    const int row = 5 + i;
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(test::ScreenRow(row), std::string(9, ' ') + "Found door use..." + names[i]);
    // "Found door use..." is 17 characters long and fills columns 10 to 26, so the name and its
    // other color begin at column 27.
    EXPECT_EQ(platform::ConsoleCellAt(10, row).Color, 11);
    EXPECT_EQ(platform::ConsoleCellAt(26, row).Color, 11);
    EXPECT_EQ(platform::ConsoleCellAt(27, row).Color, 15);
  }
  // One row stays blank between the last door and the closing message, which puts the message on
  // row 9 after three doors.
  EXPECT_EQ(test::ScreenRow(8), "");
  EXPECT_EQ(test::ScreenRow(9),
            std::string(9, ' ') + "Log Processing Complete...Updating Bulletins...");
  EXPECT_EQ(platform::ConsoleCellAt(10, 9).Color, 14);
  EXPECT_EQ(platform::ConsoleColor(), 7);
  EXPECT_EQ(platform::ConsoleWhereY(), 10);

  // The minutes come from each door line and the line after it: 14:05 to 14:32 is 27, 14:40 to
  // 15:00 is 20, and 15:01 to 15:03 is 2.
  test::ExpectDoorFile({Door("CHESS", 1, 27, kToday), Door("TRADE WARS 2002", 1, 20, kToday),
                        Door(kLongName.substr(0, 37), 1, 2, kToday)});
}

TEST_F(LogScanTest, ClosesOnRowSixWhenNoLineIsExamined) {
  for (const auto& lines :
       {std::vector<std::string>{}, std::vector<std::string>{DoorLine("CHESS", "14:05")}}) {
    // Row 5 gets text before the scan, so finding it empty afterwards shows that the scan cleared
    // it.
    platform::ConsoleResetForTest();
    platform::ConsoleGotoXY(10, 5);
    platform::ConsoleWrite("Checking log...");

    Scan(lines);

    EXPECT_EQ(test::ScreenRow(5), "");
    EXPECT_EQ(test::ScreenRow(6),
              std::string(9, ' ') + "Log Processing Complete...Updating Bulletins...");
    EXPECT_TRUE(Recorded().empty());
  }
}

struct ScanCase {
  const char* What;
  std::vector<std::string> Lines;
  std::vector<DoorUsageRecord> Recorded;
};

// The one list of the call's door lines that the scan, a call's record and the board check
// walk: which lines, their end lines, the names.
TEST(DoorLinesOfCall, GivesTheDoorLinesThatTheScanExamines) {
  // Line is the number in the log, counted from 1. HasEndLine is false only for a door line that
  // ends the call; EndIsDoorLine marks an end line that is itself a door line and gets no entry of
  // its own.
  struct Expected {
    int Line;
    const char* Name;
    bool HasEndLine;
    bool EndIsDoorLine;
  };
  struct Case {
    const char* What;
    std::vector<std::string> Lines;  // of the call, from line 1
    std::vector<Expected> Doors;
  } cases[] = {
      {"a door line on line 1 is not one",
       {DoorLine("CHESS", "14:05"), DoorLine("DUNGEON", "14:06"), At("Back", "14:10")},
       {{2, "DUNGEON", true, false}}},
      {"an end line that is a door line is taken as an end line only",
       {kLogon, DoorLine("CHESS", "14:05"), DoorLine("DUNGEON", "14:09"), At("Back", "14:30"),
        DoorLine("ZORK", "15:00")},
       {{2, "CHESS", true, true}, {5, "ZORK", false, false}}},
      {"the name ends at its first \" at \"",
       {kLogon, DoorLine("DUNGEON at DAWN", "10:00"), At("Back", "10:07")},
       {{2, "DUNGEON", true, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    bbs::LogLineArray lines{};
    for (std::size_t i = 0; i < c.Lines.size(); ++i) lines[i + 1] = c.Lines[i];
    const std::vector<CallDoorLine> doors =
        DoorLinesOfCall(lines, static_cast<int16_t>(c.Lines.size()));
    // The sizes must agree before the loop, which indexes c.Doors by the position in doors.
    ASSERT_EQ(doors.size(), c.Doors.size());
    for (std::size_t i = 0; i < doors.size(); ++i) {
      EXPECT_EQ(doors[i].Line, c.Doors[i].Line);
      EXPECT_EQ(doors[i].Run.DoorName, c.Doors[i].Name);
      EXPECT_EQ(doors[i].Run.HasEndLine, c.Doors[i].HasEndLine);
      EXPECT_EQ(doors[i].EndIsDoorLine, c.Doors[i].EndIsDoorLine);
    }
  }
}

// A counted run is worth at least one minute: 14:05 to 14:05 gives 1, and so does a door line with
// nothing after it. Names must match the menu with case, so "Chess" does not count as CHESS.
TEST_F(LogScanTest, RecordsEachCountedRunWithItsMinutes) {
  const ScanCase cases[] = {
      {"a run past midnight",
       {kLogon, DoorLine("CHESS", "23:50"), At("Back", "00:10")},
       {Door("CHESS", 1, 20, kToday)}},
      {"in and out within the minute counts 1",
       {kLogon, DoorLine("CHESS", "14:05"), At("Back", "14:05")},
       {Door("CHESS", 1, 1, kToday)}},
      {"a door line right after a door line is only its end time",
       {kLogon, DoorLine("CHESS", "14:05"), DoorLine("DUNGEON", "14:09"), At("Back", "14:30")},
       {Door("CHESS", 1, 4, kToday)}},
      {"a door line that ends the call counts 1",
       {kLogon, DoorLine("DUNGEON", "10:00"), At("Back", "10:30"), DoorLine("CHESS", "14:05")},
       {Door("DUNGEON", 1, 30, kToday), Door("CHESS", 1, 1, kToday)}},
      {"the first line of the call is never examined",
       {DoorLine("CHESS", "14:05"), At("Back", "14:10")},
       {}},
      {"the name ends at its first \" at \"",
       {kLogon, DoorLine("DUNGEON at DAWN", "10:00"), At("Back", "10:07")},
       {Door("DUNGEON", 1, 7, kToday)}},
      {"a door listed above the level, and one not listed, do not count",
       {kLogon, DoorLine("SYSOP SHELL", "10:00"), At("Back", "10:07"), DoorLine("Chess", "11:00"),
        At("Back", "11:07")},
       {}},
      {"a batch door is recorded under its menu description",
       {kLogon, DoorLine("NODE\\MESS3.BAT", "09:00"), At("Back", "09:06")},
       {Door("Offline Mail Door", 1, 6, kToday)}},
      {"a short end line gives its first five characters",
       {kLogon, DoorLine("CHESS", "09:00"), "09:12"},
       {Door("CHESS", 1, 12, kToday)}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Without this the uses of one case would add to the records of the next.
    std::filesystem::remove(kDoorDataFileName);

    Scan(c.Lines);

    // ExpectDoorFile reads the data file directly, so a case that records nothing goes through
    // Recorded(), which allows for a missing file.
    if (c.Recorded.empty()) {
      EXPECT_TRUE(Recorded().empty());
    } else {
      test::ExpectDoorFile(c.Recorded);
    }
  }
}

TEST_F(LogScanTest, ShowsABatchDoorByItsDescription) {
  Scan({kLogon, DoorLine("NODE\\MESS3.BAT", "09:00"), At("Back", "09:06")});
  EXPECT_EQ(test::ScreenRow(5), std::string(9, ' ') + "Found door use...Offline Mail Door");
}

}  // namespace
}  // namespace korvel::usage

namespace korvel::usage {
namespace {

// A run that goes on with a call counted in part: the door lines done are passed over (a door
// line not counted, above the level, is one of them), and after each use recorded the scan
// says how many door lines are done.
TEST_F(LogScanTest, DoorLinesDoneArePassedOverAndEachUseSaysHowManyAreDone) {
  // The call has four door lines: CHESS is 1, SYSOP SHELL 2, TRADE WARS 2002 3 and DUNGEON 4.
  const std::vector<std::string> call = {kLogon,
                                         DoorLine("CHESS", "14:05"),
                                         At("Returned from door", "14:32"),
                                         DoorLine("SYSOP SHELL", "14:33"),
                                         At("Returned from door", "14:35"),
                                         DoorLine("TRADE WARS 2002", "14:40"),
                                         At("Returned from door", "15:00"),
                                         DoorLine("DUNGEON", "15:01"),
                                         At("Returned from door", "15:03")};
  // Told holds positions among all door lines, not a count of uses, so it goes from 1 to 3 over
  // SYSOP SHELL. Done 1 and Done 2 give the same result because the second door line records
  // nothing. With Done 4 no door line is left, so nothing is told or recorded.
  const struct {
    uint16_t Done;
    std::vector<uint16_t> Told;
    std::vector<DoorUsageRecord> Recorded;
  } cases[] = {
      {0,
       {1, 3, 4},
       {Door("CHESS", 1, 27, kToday), Door("TRADE WARS 2002", 1, 20, kToday),
        Door("DUNGEON", 1, 2, kToday)}},
      {1, {3, 4}, {Door("TRADE WARS 2002", 1, 20, kToday), Door("DUNGEON", 1, 2, kToday)}},
      {2, {3, 4}, {Door("TRADE WARS 2002", 1, 20, kToday), Door("DUNGEON", 1, 2, kToday)}},
      {3, {4}, {Door("DUNGEON", 1, 2, kToday)}},
      {4, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("done " + std::to_string(c.Done));
    std::filesystem::remove(kDoorDataFileName);
    bbs::LogLineArray logLines{};
    for (std::size_t i = 0; i < call.size(); ++i) logLines[i + 1] = call[i];
    std::vector<uint16_t> told;
    // Collects the reported numbers in order, so a missing, repeated or early report would make
    // told differ from c.Told.
    ScanCallerLog(logLines, static_cast<int16_t>(call.size()), kSecurityLevel, kNodePath, c.Done,
                  [&](uint16_t done) { told.push_back(done); });
    EXPECT_EQ(told, c.Told);
    if (c.Recorded.empty())
      EXPECT_TRUE(Recorded().empty());
    else
      test::ExpectDoorFile(c.Recorded);
  }
}

}  // namespace
}  // namespace korvel::usage
