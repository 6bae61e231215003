/*
 * Checks the text rules beneath the menu lookup, with no files involved: how a batch door's text
 * splits into menu word, key and file name, how its path is taken, and how a menu line yields a
 * name and level. The split depends on the node path's length, while the path is found from the
 * text alone.
 */
#include "bbs/menu_lines.h"

#include <gtest/gtest.h>

namespace korvel::bbs {
namespace {

// The cut drops the node path's length plus one for the backslash. With the 12 characters of
// "C:\BBS\NODE1", 13 go: "..\NODE1\MAIN7.BAT" is left as "7.BAT", an empty word with key 7. A
// 20-character path drops 21 of 22, and the one character left gives neither word nor key, yet
// `Empty` stays false. A 24-character path goes past the end and sets it.
TEST(MenuLinesTest, BatchDoorsAreCutAtTheNodePathsLengthWhateverTheLogSpells) {
  struct Case {
    const char* What;
    const char* DoorText;
    const char* NodePath;
    const char* MenuWord;
    const char* Key;
    const char* FileName;
    bool Empty;
  } cases[] = {
      {"as the board writes it", "C:\\BBS\\NODE1\\MAIN7.BAT", "C:\\BBS\\NODE1", "MAIN", "7",
       "MAIN.MNU", false},
      {"message menu", "C:\\BBS\\NODE1\\MESS3.BAT", "C:\\BBS\\NODE1", "MESS", "3", "MESSAGE.MNU",
       false},
      {"another spelling of the same length", "c:\\bbs\\node1\\FILE5.BAT", "C:\\BBS\\NODE1", "FILE",
       "5", "FILES.MNU", false},
      {"a shorter spelling in the log", "..\\NODE1\\MAIN7.BAT", "C:\\BBS\\NODE1", "", "7", ".MNU",
       false},
      {"a node path as long as the text", "..\\BBS\\NODE1\\MAIN7.BAT", "/srv/board/BBS/NODE1", "",
       "", ".MNU", false},
      {"a longer node path: nothing left", "..\\BBS\\NODE1\\MAIN7.BAT", "/srv/the-board/BBS/NODE1",
       "", "", ".MNU", true},
      {"a path one longer: the word loses its first letter", "C:\\BBS\\NODE1\\MAIN7.BAT",
       "C:\\BBS\\NODE1X", "AIN", "7", "AIN.MNU", false},
  };
  for (const Case& c : cases) {
    const BatchDoor door = ParseBatchDoor(c.DoorText, c.NodePath);
    EXPECT_EQ(door.MenuWord, c.MenuWord) << c.What;
    EXPECT_EQ(door.Key, c.Key) << c.What;
    EXPECT_EQ(door.FileName, c.FileName) << c.What;
    EXPECT_EQ(door.Empty, c.Empty) << c.What;
  }
}

// The first ".BAT" in the text marks the name: "..\A.BAT\B.BAT" gives "..", not "..\A.BAT". Text
// after it is ignored, and a name with no backslash before it has an empty path.
TEST(MenuLinesTest, ABatchDoorsPathIsTheTextBeforeTheBackslashInFrontOfItsName) {
  const struct {
    const char* DoorText;
    const char* Path;
  } cases[] = {
      {"..\\BBS\\NODE3\\MESS3.BAT", "..\\BBS\\NODE3"},
      {"C:\\BBS\\NODE1\\MAIN7.BAT at night", "C:\\BBS\\NODE1"},
      {"MAIN7.BAT", ""},
      {"..\\A.BAT\\B.BAT", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(BatchDoorPath(c.DoorText), c.Path) << c.DoorText;
}

TEST(MenuLinesTest, MenuLinesGiveNamesAndLevels) {
  struct Case {
    const char* Line;
    const char* Name;
    int16_t Level;
  } doorList[] = {{"A,CHESS,CHESS.BAT,20", "CHESS", 20},
                  {"A,NAME,20", "NAME", 20},
                  {"A,CHESS,CHESS.BAT,20 ", "CHESS", 0},
                  {"A,CHESS", "", 0},
                  {"", "", 0}};
  // Short or empty lines must give an empty name and level 0, not an error.
  for (const Case& c : doorList) {
    const DoorListLine entry = ParseDoorListLine(c.Line);
    EXPECT_EQ(entry.Name, c.Name) << c.Line;
    EXPECT_EQ(entry.Level, c.Level) << c.Line;
  }
  const MenuLine entry = ParseMenuLine("7,Daily News,10");
  EXPECT_EQ(entry.Description, "Daily News");
  EXPECT_EQ(entry.Level, 10);
  EXPECT_EQ(ParseMenuLine("7,no comma").Description, "");
  EXPECT_TRUE(MenuLineHasKey("7,Daily News,10", "7"));
  EXPECT_FALSE(MenuLineHasKey("", "7"));
  // An empty key must match nothing, or a batch door without a key would take the first line.
  EXPECT_FALSE(MenuLineHasKey("7,x,1", ""));
}

}  // namespace
}  // namespace korvel::bbs
