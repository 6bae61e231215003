/*
 * Tests the check of a node's menu files, from finding them with BoardMenuFiles to warning about
 * single lines with CheckMenuFiles. A MenuBoard writes a door list and a message menu into a
 * scratch directory, the check runs over them, and Warnings() filters the report. The base menus
 * are correct, so a warning can be traced to the one mistake a test adds. Further tests cover
 * which files are picked up and how repeated names or places already warned of are kept from
 * adding warnings.
 */
#include "check/check_menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/check_report.h"
#include "support/fake_services.h"
#include "support/scratch_dir.h"

namespace korvel::check {
namespace {

// A relative path: it resolves inside the scratch directory, so a MenuBoard must exist before
// anything is read or written under it.
constexpr const char* kNodePath = "NODE1";

const std::string kDoorList =
    "Door menu\r\nA,CHESS,CHESS.BAT,20\r\nB,TRADE WARS 2002,TW2002.BAT,20\r\n";
const std::string kMessages = "Message menu\r\nR,Read messages,10\r\n3,Offline Mail Door,20\r\n";

// Members are constructed in order before the constructor's body runs, so the scratch directory is
// in place when the menus are written. They are destroyed in reverse, the services before the
// directory.
struct MenuBoard {
  test::ScratchDir Scratch;
  test::FakeServices Services;

  MenuBoard(const std::string& doorList, const std::string& messages) {
    test::MakeDirs(std::string(kNodePath) + "/NWORK");
    test::WriteFile(std::string(kNodePath) + "/NWORK/DOORS.MNU", doorList);
    test::WriteFile(std::string(kNodePath) + "/NWORK/MESSAGE.MNU", messages);
  }
};

std::vector<std::string> Warnings(const CheckReport& report) {
  std::vector<std::string> lines;
  for (const std::string& line : report.Lines)
    if (line.rfind("warning ", 0) == 0) lines.push_back(line);
  return lines;
}

TEST(CheckMenusTest, EveryLineOfEachMenuIsCheckedAndEachMistakeWarnedOfOnItsLine) {
  struct Case {
    const char* What;
    std::string DoorList;
    std::string Messages;
    std::string Start;  // the severity and topic of every warning
    std::string Phrase;
  } cases[] = {
      {"a level of letter Os, far past any door of a call",
       kDoorList + "E,USURPER,USURP.BAT,4O\r\n", kMessages,
       "warning DOORS.MNU line 4:", "the level \"4O\" is no number (read as 0)"},
      {"a batch menu's level", kDoorList, kMessages + "4,QWK Networking,1OO\r\n",
       "warning MESSAGE.MNU line 4:", "the level \"1OO\" is no number (read as 0)"},
      {"a bare LF", kDoorList + "E,USURPER,USURP.BAT,40\nF,X,X.BAT,1\r\n", kMessages,
       "warning DOORS.MNU line 4:", "holds a bare LF line end"},
      {"a bare LF in the header", "Door menu\nA,CHESS,CHESS.BAT,20\r\n", kMessages,
       "warning DOORS.MNU line 1:", "the header line holds a bare LF line end"},
      {"a name with a space", kDoorList + "E,USURPER ,USURP.BAT,40\r\n", kMessages,
       "warning DOORS.MNU line 4:", "the name \"USURPER \" has spaces at its start or end"},
      {"a name as another in other case", kDoorList + "E,Chess,CHESS2.BAT,40\r\n", kMessages,
       "warning DOORS.MNU line 4:", "differs from \"CHESS\" on line 2 only in case or spaces"},
      {"door lines after a Ctrl-Z", "Door menu\r\nA,CHESS,CHESS.BAT,20\r\n\x1a\r\nB,X,X.BAT,1\r\n",
       kMessages, "warning DOORS.MNU line 3:", "a Ctrl-Z ends the menu's text here"},
      {"a key given twice", kDoorList, kMessages + "3,QWK Door,20\r\n",
       "warning MESSAGE.MNU line 4:", "the key \"3\" is given on line 3 already"},
      {"no header line", "A,CHESS,CHESS.BAT,20\r\nB,X,X.BAT,1\r\n", kMessages,
       "warning DOORS.MNU line 1:", "\"A,CHESS,CHESS.BAT,20\" looks like a door line"},
      {"a byte order mark", "\xEF\xBB\xBF" + kDoorList, kMessages, "warning DOORS.MNU line 1:",
       "the menu's header reads \"\xEF\xBB\xBF"
       "Door menu\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A fresh board for each case keeps one case's menus out of the next.
    MenuBoard board(c.DoorList, c.Messages);
    CheckReport report;
    CheckMenuFiles(report, kNodePath, BoardMenuFiles(kNodePath), {});
    const std::vector<std::string> warnings = Warnings(report);
    ASSERT_FALSE(warnings.empty());
    bool found = false;
    for (const std::string& warning : warnings) {
      // Checks the reverse side too: a mistake that also raised a warning on a neighbouring line
      // or in the other menu would fail here.
      EXPECT_EQ(warning.rfind(c.Start, 0), 0u) << warning;
      found = found || warning.find(c.Phrase) != std::string::npos;
    }
    EXPECT_TRUE(found) << ::testing::PrintToString(warnings);
  }
}

TEST(CheckMenusTest, ACleanBoardAndMissingMenusGiveNoWarning) {
  MenuBoard board(kDoorList, kMessages);
  CheckReport report;
  CheckMenuFiles(report, kNodePath, BoardMenuFiles(kNodePath), {});
  // Stricter than having no warnings: the report must hold no line at all, so neither a sound menu
  // nor an absent one may add even a note.
  EXPECT_TRUE(report.Lines.empty()) << ::testing::PrintToString(report.Lines);
  // FILES.MNU and SYSOP.MNU are not there: a board need not have them.
  EXPECT_EQ(BoardMenuFiles(kNodePath),
            (std::vector<std::string>{"DOORS.MNU", "MESSAGE.MNU", "FILES.MNU", "SYSOP.MNU"}));
}

// A batch word may name any menu file of NWORK: each one there is checked, in any case of its
// name, whether or not a call names it.
TEST(CheckMenusTest, EveryMenuFileOfNworkIsChecked) {
  MenuBoard board(kDoorList, kMessages);
  test::WriteFile(std::string(kNodePath) + "/NWORK/MAIN.MNU", "Main menu\r\n7,Games,1OO\r\n");
  test::WriteFile(std::string(kNodePath) + "/NWORK/tele.mnu", "Tele\r\n1,Telnet,2x\r\n");
  // Its level "1x" would draw a warning if the file were read as a menu, so the count of two below
  // also shows that the .TXT file is passed over.
  test::WriteFile(std::string(kNodePath) + "/NWORK/NOTES.TXT", "no menu\r\n1,X,1x\r\n");
  // The four fixed names come first, whether or not their files exist, followed by the others
  // found. "tele.mnu" is listed in capitals, and the warning expected for TELE.MNU shows that the
  // file is still found under that name.
  EXPECT_EQ(BoardMenuFiles(kNodePath),
            (std::vector<std::string>{"DOORS.MNU", "MESSAGE.MNU", "FILES.MNU", "SYSOP.MNU",
                                      "MAIN.MNU", "TELE.MNU"}));
  CheckReport report;
  CheckMenuFiles(report, kNodePath, BoardMenuFiles(kNodePath), {});
  const std::vector<std::string> warnings = Warnings(report);
  // An ASSERT, since the lines after it index both elements.
  ASSERT_EQ(warnings.size(), 2u) << ::testing::PrintToString(report.Lines);
  EXPECT_EQ(warnings[0].rfind("warning MAIN.MNU line 2:", 0), 0u) << warnings[0];
  EXPECT_EQ(warnings[1].rfind("warning TELE.MNU line 2:", 0), 0u) << warnings[1];
}

TEST(CheckMenusTest, ALevelThatADoorLineWarnedOfIsNotWarnedOfAgain) {
  MenuBoard board(kDoorList + "E,USURPER,USURP.BAT,4O\r\n", kMessages);
  CheckReport report;
  CheckMenuFiles(report, kNodePath, {"DOORS.MNU", "DOORS.MNU"}, {"DOORS.MNU line 4"});
  EXPECT_TRUE(Warnings(report).empty()) << ::testing::PrintToString(report.Lines);
}

TEST(CheckMenusTest, EachMenuIsCheckedOnceHoweverOftenItIsNamed) {
  MenuBoard board(kDoorList + "E,USURPER,USURP.BAT,4O\r\n", kMessages);
  CheckReport report;
  CheckMenuFiles(report, kNodePath, {"DOORS.MNU", "MESSAGE.MNU", "DOORS.MNU"}, {});
  EXPECT_EQ(Warnings(report).size(), 1u) << ::testing::PrintToString(report.Lines);
}

}  // namespace
}  // namespace korvel::check
