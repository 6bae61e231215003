/*
 * Runs the door decision against menus held in memory, so no file is touched. `MemoryMenu` hands
 * `DecideDoor` an opener; the decision reads lines through it, and the tests then compare the
 * returned fields with what the menu counted. One table covers the outcomes of an undisturbed
 * lookup, a second test the menus that do not open or fail midway, and the last the words built
 * from a decision. Each case takes a fresh `MemoryMenu`, because its counters are not reset.
 */
#include "bbs/door_decision.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::bbs {
namespace {

// A menu file in memory: its lines after the header; `failAt` is the index of a line whose
// read fails. Counts what the decision reads.
struct MemoryMenu {
  MemoryMenu(std::vector<std::string> lines, std::optional<std::size_t> failAt)
      : Lines(std::move(lines)), FailAt(failAt) {}

  std::vector<std::string> Lines;
  std::optional<std::size_t> FailAt;
  // Index of the next line to hand out, which is also the number of lines served so far. It stops
  // at `Lines.size()`, even when reads go on past the end.
  std::size_t Next = 0;
  int Opens = 0;
  std::string Opened;

  // The returned functions hold `this`, so the `MemoryMenu` must stay alive and in place for as
  // long as the decision uses them.
  OpenMenuFile Opener(bool openable = true) {
    return [this, openable](const std::string& fileName) {
      ++Opens;
      Opened = fileName;
      return MenuLineSource{openable,
                            [this]() -> std::optional<std::string> {
                              // A failed read is no value at all, while a read at the end is an
                              // empty string; the decision has to tell the two apart. `Next` stays
                              // put, so a repeated read would fail again.
                              if (FailAt && Next == *FailAt) return std::nullopt;
                              return Next < Lines.size() ? Lines[Next++] : std::string();
                            },
                            [this] { return Next >= Lines.size(); }};
    };
  }
};

// Twelve characters long. Batch doors are cut by this length, so "X.BAT" with its five characters
// leaves nothing to look up.
constexpr std::string_view kNode = "C:\\BBS\\NODE1";

// One lookup and the decision expected of it. A `File` of "" means no menu may be opened, and a
// `LineNumber` of 0 means no line decided, in which case the line's text and level are not
// checked.
struct DecisionCase {
  const char* What;
  std::string DoorText;
  int16_t Level;
  std::vector<std::string> Lines;
  bool Counts;
  DoorWhy Why;
  std::string Name;
  std::string File;
  int LineNumber;
  int16_t LineLevel;
  std::size_t LinesRead;  // what the lookup read: it stops where the run stops
};

// The two kinds of door stop differently. A door list is read on past a matching name whose level
// is too high: CHESS at level 20 passes over the 50 and counts by the 10, after three lines. A
// batch door stops at the first line with its key: at level 29 "3,Trade Wars,30" refuses it, and
// "3,Again,1" is not reached.
TEST(DoorDecisionTest, DecidesAsTheLookupAndSaysWhy) {
  const std::vector<std::string> list = {"A,CHESS,CHESS.BAT,50", "B,TW,TW.BAT,10",
                                         "C,CHESS,CHESS.BAT,10", "D,LAST,L.BAT,5"};
  const std::vector<std::string> menu = {"1,Read mail,20", "3,Trade Wars,30", "3,Again,1"};
  const DecisionCase cases[] = {
      {"listed within the level", "TW", 20, list, true, DoorWhy::Counted, "TW", "DOORS.MNU", 3, 10,
       2},
      {"a later line lets it count", "CHESS", 20, list, true, DoorWhy::Counted, "CHESS",
       "DOORS.MNU", 4, 10, 3},
      {"every line above the level: the last decides", "CHESS", 5, list, false, DoorWhy::LevelAbove,
       "CHESS", "DOORS.MNU", 4, 10, 4},
      {"not listed: the whole list is read", "Chess", 99, list, false, DoorWhy::NotListed, "Chess",
       "DOORS.MNU", 0, 0, 4},
      {"a header alone: one empty line is read",
       "CHESS",
       99,
       {},
       false,
       DoorWhy::NotListed,
       "CHESS",
       "DOORS.MNU",
       0,
       0,
       1},
      {"a batch door counts by its key's line", std::string(kNode) + "\\MESS3.BAT", 30, menu, true,
       DoorWhy::Counted, "Trade Wars", "MESSAGE.MNU", 3, 30, 2},
      {"a batch door above the level keeps the description", std::string(kNode) + "\\MESS3.BAT", 29,
       menu, false, DoorWhy::LevelAbove, "Trade Wars", "MESSAGE.MNU", 3, 30, 2},
      {"no line of the key", std::string(kNode) + "\\MAIN7.BAT", 99, menu, false,
       DoorWhy::NoKeyLine, std::string(kNode) + "\\MAIN7.BAT", "MAIN.MNU", 0, 0, 3},
      {"nothing after the menu word: no file", "X.BAT", 99, menu, false, DoorWhy::EmptyBatch,
       "X.BAT", "", 0, 0, 0},
  };
  for (const DecisionCase& c : cases) {
    SCOPED_TRACE(c.What);
    MemoryMenu file{c.Lines, std::nullopt};
    const DoorDecision d = DecideDoor(c.DoorText, c.Level, kNode, file.Opener());
    EXPECT_EQ(d.Counts, c.Counts);
    EXPECT_EQ(d.Why, c.Why);
    EXPECT_EQ(d.Name, c.Name);
    EXPECT_EQ(d.MenuFile, c.File);
    EXPECT_EQ(file.Opens, c.File.empty() ? 0 : 1);
    EXPECT_EQ(d.LineNumber, c.LineNumber);
    if (c.LineNumber != 0) {
      EXPECT_EQ(d.LineText, c.Lines[static_cast<std::size_t>(c.LineNumber) - 2]);
      EXPECT_EQ(d.Level, c.LineLevel);
    }
    EXPECT_EQ(static_cast<std::size_t>(d.LinesRead), c.LinesRead);
    // The two counts differ for a header alone: the decision reports one line read, but the menu
    // had none to give, so `Next` stays 0.
    EXPECT_EQ(file.Next, std::min(c.LinesRead, c.Lines.size()));
  }
}

// An unreadable menu must not pass for one that lacks the door, so each failure has its own
// reason.
TEST(DoorDecisionTest, AMenuThatCannotBeReadEndsTheLookup) {
  {
    MemoryMenu file{{"A,CHESS,C.BAT,1"}, std::nullopt};
    const DoorDecision d = DecideDoor("CHESS", 10, kNode, file.Opener(false));
    EXPECT_FALSE(d.Counts);
    EXPECT_EQ(d.Why, DoorWhy::MenuUnreadable);
    EXPECT_EQ(file.Next, 0u);
  }
  for (const std::string& door : {std::string("CHESS"), std::string(kNode) + "\\MAIN3.BAT"}) {
    SCOPED_TRACE(door);
    // The third line would let both doors in, CHESS by name and MAIN3 by key. A lookup that
    // skipped the failing second line would therefore count them and be noticed. Only the line
    // before the failure is in `LinesRead`.
    MemoryMenu file{{"1,x,1", "2,y,1", "3,CHESS,C.BAT,1"}, 1};
    const DoorDecision d = DecideDoor(door, 10, kNode, file.Opener());
    EXPECT_FALSE(d.Counts);
    EXPECT_EQ(d.Why, DoorWhy::ReadFailed);
    EXPECT_EQ(d.LinesRead, 1);
  }
}

// What a run says of each decision: nothing for a door that counts by a plain level, the
// reason otherwise, and a batch door from another node's directory said as such.
TEST(DoorDecisionTest, WordsSayWhyADoorLineIsNotCountedOrCountsByNoNumber) {
  struct Case {
    const char* What;
    std::string DoorText;
    std::vector<std::string> Lines;
    std::string Words;
  };
  // In "1O" the second character is a letter, so the level is read as 0, which is within 20; the
  // words are there although the level does not stop the door. NODE2 is as long as NODE1, so the
  // cut still finds MAIN and 7, and only the path gives the other node away.
  const Case cases[] = {
      {"counted by a plain level", "TW", {"B,TW,TW.BAT,10"}, ""},
      {"not on the menu", "CHESS", {"B,TW,TW.BAT,10"}, "not on DOORS.MNU"},
      {"a level above",
       "TW",
       {"B,TW,TW.BAT,99"},
       "DOORS.MNU line 2: its level is above the security level"},
      {"a level that is no number",
       "TW",
       {"B,TW,TW.BAT,1O"},
       "DOORS.MNU line 2: the level \"1O\" is no number (read as 0)"},
      {"a batch door's key not in its menu",
       "C:\\BBS\\NODE1\\MAIN7.BAT",
       {"1,Mail,10"},
       "the menu MAIN.MNU has no line with its key \"7\""},
      {"the same from another node's directory",
       "C:\\BBS\\NODE2\\MAIN7.BAT",
       {"1,Mail,10"},
       "the menu MAIN.MNU has no line with its key \"7\"; the door's path \"C:\\BBS\\NODE2\" is "
       "another node's (NodePath is \"C:\\BBS\\NODE1\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    MemoryMenu menu(c.Lines, std::nullopt);
    const DoorDecision d = DecideDoor(c.DoorText, 20, kNode, menu.Opener());
    EXPECT_EQ(DoorWhyWords(d, c.DoorText, kNode), c.Words);
  }
}

}  // namespace
}  // namespace korvel::bbs
