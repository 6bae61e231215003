/*
 * Checks `LookupMenuDoor` on menu files written to a scratch board. A door text ending in ".BAT"
 * is looked up by key in the menu its name points to; other texts are looked up by name in
 * DOORS.MNU. The lookup takes the door by reference and may replace it with the menu's
 * description, so the tests check the text as well as the answer. The rest covers what surrounds
 * the parsing: no handle or pending error left behind, a fresh read on every call, and the error
 * screen when the file is missing or locked.
 */
#include "bbs/door_menu.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "board_fixture.h"
#include "share/io_result.h"

namespace korvel::test {
namespace {

// The node path with its backslash: the part of a batch door's text that is skipped before the
// menu word.
const std::string kBatchPrefix = std::string(kNodePath) + "\\";

class DoorMenuTest : public BoardTest {
 protected:
  // Writes a menu file of the node in the current directory: a header line shaped like a
  // menu line (key '3', name "Header"), then the given lines.
  static void WriteMenu(const std::string& fileName, const std::string& lines) {
    // The header has key 3 and level 1 on purpose: a lookup that parsed it would find a door named
    // "Header" or a line for MAIN3.BAT, and the header cases below would fail.
    WriteFile(MenuPath(fileName), "3,Header,1\r\n" + lines);
  }
  static std::string MenuPath(const std::string& fileName) { return "BBS/NODE1/NWORK/" + fileName; }
};

struct DoorListCase {
  const char* Label;
  std::string Lines;  // after the header
  std::string Door;
  int16_t Level;
  bool Counts;
};

// The name begins at the third character and ends at the next comma; without that comma it is
// empty. A level that is not a plain number reads as 0, so "20 " lets in level 0 but not -1, while
// leading spaces do no harm. Levels are held in 16 bits: 70000 - 65536 = 4464, which admits 4464
// and refuses 4463.
TEST_F(DoorMenuTest, DoorListByName) {
  const DoorListCase cases[] = {
      {"level equal to the security level", "A,CHESS,CHESS.BAT,20\r\n", "CHESS", 20, true},
      {"level above the security level", "A,CHESS,CHESS.BAT,20\r\n", "CHESS", 19, false},
      {"names compare with case", "A,CHESS,CHESS.BAT,20\r\n", "Chess", 20, false},
      {"names compare whole", "A,CHESS,CHESS.BAT,20\r\n", "CHES", 20, false},
      {"a trailing space makes the level 0", "A,CHESS,CHESS.BAT,20 \r\n", "CHESS", 0, true},
      {"level 0 is still above -1", "A,CHESS,CHESS.BAT,20 \r\n", "CHESS", -1, false},
      {"leading spaces in the level", "A,CHESS,C,  20\r\n", "CHESS", 19, false},
      {"a later line with a low enough level", "A,CHESS,C,50\r\nB,CHESS,C,10\r\n", "CHESS", 20,
       true},
      {"a match ends the search", "A,CHESS,C,10\r\nB,CHESS,C,50\r\n", "CHESS", 20, true},
      {"found after other doors, last line without line end",
       "A,OTHER,O,1\r\nB,TREK,T,99\r\nC,CHESS,C,5", "CHESS", 5, true},
      {"key and separator are not looked at", "XYCHESS,C,5\r\n", "CHESS", 5, true},
      {"three fields take the level from the third", "A,NAME,20\r\n", "NAME", 20, true},
      {"three fields, level above", "A,NAME,20\r\n", "NAME", 19, false},
      {"no comma after the name: empty name", "A,CHESS\r\n", "CHESS", 100, false},
      {"level compared in 16 bits", "A,CHESS,C,70000\r\n", "CHESS", 4464, true},
      {"level compared in 16 bits, above", "A,CHESS,C,70000\r\n", "CHESS", 4463, false},
      {"header only", "", "CHESS", 100, false},
      {"the header is never parsed", "A,CHESS,C,1\r\n", "Header", 100, false},
      {"not listed", "A,TREK,T,1\r\n", "CHESS", 100, false},
  };
  // The answers must not depend on whether SHARE is loaded, so the whole table runs both ways.
  for (bool share : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Label) + (share ? ", SHARE loaded" : ", no SHARE"));
      Fake().ShareLoaded = share;
      WriteMenu("DOORS.MNU", c.Lines);
      std::string door = c.Door;
      EXPECT_EQ(bbs::LookupMenuDoor(door, c.Level, kNodePath), c.Counts);
      // A door found by name keeps its text, counted or not.
      EXPECT_EQ(door, c.Door);
      // An I/O error left pending here would be charged to the next file operation.
      EXPECT_FALSE(share::IoPending());
      EXPECT_EQ(OpenHandlesTo(MenuPath("DOORS.MNU")), 0);
    }
  }
}

// One batch door looked up in a board that holds just `MenuFile`. If the lookup went to another
// menu, it would end on the error screen instead of returning.
struct BatchCase {
  const char* Label;
  std::string MenuFile;  // written with the lines below; nothing else exists
  std::string Lines;
  std::string Door;  // the door text from the log
  int16_t Level;
  bool Counts;
  // The door text after the call: the description of the line with the key, or the old text if no
  // line has it.
  std::string NameAfter;
};

// After the node path and a backslash, the last character before ".BAT" is the key and the rest is
// the menu word. MESS3 gives MESS and 3, and so MESSAGE.MNU; X gives an empty word and key X, and
// so ".MNU". The skipped part goes by length alone, which is why ELSEWHERE can stand in for the
// node path. A longer word is cut to 8 characters, so VERYLONGMENU1 reads VERYLONG.MNU with key 1.
TEST_F(DoorMenuTest, BatchDoorsByMenuKey) {
  const std::string menu = "1,Read Mail,10\r\n3,Door Games,20\r\n";
  const BatchCase cases[] = {
      {"MESS reads MESSAGE.MNU", "MESSAGE.MNU", menu, kBatchPrefix + "MESS3.BAT", 20, true,
       "Door Games"},
      {"the name is replaced whether or not the door counts", "MESSAGE.MNU", menu,
       kBatchPrefix + "MESS3.BAT", 19, false, "Door Games"},
      {"FILE reads FILES.MNU", "FILES.MNU", menu, kBatchPrefix + "FILE1.BAT", 10, true,
       "Read Mail"},
      {"SYS reads SYSOP.MNU", "SYSOP.MNU", menu, kBatchPrefix + "SYS1.BAT", 10, true, "Read Mail"},
      {"any other word is its own menu", "MAIN.MNU", "7,Trivia,5\r\n", kBatchPrefix + "MAIN7.BAT",
       5, true, "Trivia"},
      {"the word map is case-sensitive", "mess.MNU", menu, kBatchPrefix + "mess3.BAT", 20, true,
       "Door Games"},
      {"the characters before the batch name are not compared", "MAIN.MNU", "7,Trivia,5\r\n",
       "ELSEWHERE\\MAIN7.BAT", 5, true, "Trivia"},
      {"the menu word is cut to 8", "VERYLONG.MNU", "M,Long One,1\r\n",
       kBatchPrefix + "VERYLONGMENU1.BAT", 1, true, "Long One"},
      {"an empty menu word reads .MNU", ".MNU", "X,Ex,1\r\n", kBatchPrefix + "X.BAT", 1, true,
       "Ex"},
      {"an empty key matches no line, not even an empty one", ".MNU", "\r\n,Y,1\r\n",
       kBatchPrefix + ".BAT", 100, false, kBatchPrefix + ".BAT"},
      {"no line for the key", "MAIN.MNU", menu, kBatchPrefix + "MAIN7.BAT", 100, false,
       kBatchPrefix + "MAIN7.BAT"},
      {"the key stands in column 1 only, empty lines match nothing", "MAIN.MNU",
       "\r\n 7,Not This,1\r\n7,Trivia,2\r\n", kBatchPrefix + "MAIN7.BAT", 2, true, "Trivia"},
      {"the header is never a match", "MAIN.MNU", "", kBatchPrefix + "MAIN3.BAT", 100, false,
       kBatchPrefix + "MAIN3.BAT"},
      {"no comma after the description: empty name", "MAIN.MNU", "7,Trivia\r\n",
       kBatchPrefix + "MAIN7.BAT", 0, true, ""},
      {"a further field makes the level 0", "MAIN.MNU", "7,Trivia,30,x\r\n",
       kBatchPrefix + "MAIN7.BAT", 0, true, "Trivia"},
      {"a trailing space makes the level 0", "MAIN.MNU", "7,Trivia,30 \r\n",
       kBatchPrefix + "MAIN7.BAT", 0, true, "Trivia"},
      {"the matching line is the last, without line end", "MAIN.MNU", "1,One,1\r\n7,Trivia,9",
       kBatchPrefix + "MAIN7.BAT", 9, true, "Trivia"},
  };
  for (bool share : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Label) + (share ? ", SHARE loaded" : ", no SHARE"));
      ScratchDir board;  // only this case's menu file exists
      Fake().ShareLoaded = share;
      WriteMenu(c.MenuFile, c.Lines);
      // A copy, since the lookup may overwrite its argument and the table is used for both SHARE
      // settings.
      std::string door = c.Door;
      EXPECT_EQ(bbs::LookupMenuDoor(door, c.Level, kNodePath), c.Counts);
      EXPECT_EQ(door, c.NameAfter);
      EXPECT_FALSE(share::IoPending());
      EXPECT_EQ(OpenHandlesTo(MenuPath(c.MenuFile)), 0);
    }
  }
}

// Only an upper-case ".BAT" marks a batch door. With ".bat" the whole text, path included, is
// compared with the names in DOORS.MNU, and it is not replaced.
TEST_F(DoorMenuTest, LowerCaseBatchExtensionIsLookedUpByFullText) {
  const std::string door = kBatchPrefix + "CHESS.bat";
  WriteMenu("DOORS.MNU", "A," + door + ",x,5\r\n");
  std::string name = door;
  EXPECT_TRUE(bbs::LookupMenuDoor(name, 5, kNodePath));
  EXPECT_EQ(name, door);
}

// Reaching the assertions is itself part of the check: with no menu on the board, any attempt to
// open one would end the run with code 1.
TEST_F(DoorMenuTest, BatchTextShorterThanTheNodePathReadsNoFile) {
  std::string door = ".BAT";
  EXPECT_FALSE(bbs::LookupMenuDoor(door, 100, kNodePath));  // no menu file exists
  EXPECT_EQ(door, ".BAT");
}

// The menu is rewritten between two calls for the same door, so a remembered level or file content
// would repeat the first answer.
TEST_F(DoorMenuTest, EveryLookupReadsTheFileAfresh) {
  WriteMenu("DOORS.MNU", "A,CHESS,C,50\r\n");
  std::string door = "CHESS";
  EXPECT_FALSE(bbs::LookupMenuDoor(door, 20, kNodePath));
  WriteMenu("DOORS.MNU", "A,CHESS,C,10\r\n");
  EXPECT_TRUE(bbs::LookupMenuDoor(door, 20, kNodePath));

  WriteMenu("MAIN.MNU", "7,Trivia,50\r\n");
  door = kBatchPrefix + "MAIN7.BAT";
  EXPECT_FALSE(bbs::LookupMenuDoor(door, 20, kNodePath));
  WriteMenu("MAIN.MNU", "7,Trivia,10\r\n");
  // The refused lookup above already turned the text into "Trivia". Without setting it again, the
  // second call would search DOORS.MNU, which has no such door.
  door = kBatchPrefix + "MAIN7.BAT";
  EXPECT_TRUE(bbs::LookupMenuDoor(door, 20, kNodePath));
}

struct MenuFailureCase {
  const char* Label;
  std::string Door;
  std::string MenuFile;  // the file the lookup wants
  bool Locked;           // present but held by another node; otherwise missing
  std::string Message;
};

// A menu that cannot be used ends the run with code 1 and names the file. A missing file is
// reported at once as an opening error; a locked one is tried through sixty one-second waits and
// then reported as a reading error.
TEST_F(DoorMenuTest, MenuFileThatCannotBeOpenedOrLocked) {
  const MenuFailureCase cases[] = {
      {"missing door list", "CHESS", "DOORS.MNU", false, "ERROR Opening DOORS.MNU!"},
      {"missing MESSAGE.MNU", kBatchPrefix + "MESS3.BAT", "MESSAGE.MNU", false,
       "ERROR Opening MESSAGE.MNU!"},
      {"missing menu of the empty word", kBatchPrefix + "X.BAT", ".MNU", false,
       "ERROR Opening .MNU!"},
      {"door list locked", "CHESS", "DOORS.MNU", true, "ERROR Reading DOORS.MNU!"},
      {"MESSAGE.MNU locked", kBatchPrefix + "MESS3.BAT", "MESSAGE.MNU", true,
       "ERROR Reading MESSAGE.MNU!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    ScratchDir board;
    // Screen and recorded waits outlast a case, so both are cleared; otherwise an earlier message
    // or an earlier sixty waits would count for this one.
    platform::ConsoleResetForTest();
    Fake().Delays.clear();
    // The directory exists in every case, so in the missing cases it is the file alone that is
    // absent.
    MakeDirs("BBS/NODE1/NWORK");
    std::unique_ptr<ChildProcess> other;
    if (c.Locked) {
      WriteMenu(c.MenuFile, "3,Door Games,1\r\n");
      // Another process holds the lock over a range far beyond the file's end, so it covers
      // whatever part the lookup wants. It must be in place before the lookup starts.
      other = HoldRegionInOtherProcess(kBatchPrefix + "NWORK\\" + c.MenuFile, 0, 999999999);
      ASSERT_NE(other, nullptr);
    }
    std::string door = c.Door;
    EXPECT_EQ(ExitCodeOf([&] { bbs::LookupMenuDoor(door, 100, kNodePath); }), 1);
    EXPECT_EQ(ScreenRow(9), c.Message);
    EXPECT_EQ(OneSecondWaits(Fake()), c.Locked ? 60 : 0);
    if (other) {
      other->Release();
      EXPECT_EQ(other->Wait(), 0);
    }
  }
}

}  // namespace
}  // namespace korvel::test
