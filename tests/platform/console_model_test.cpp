/*
 * Drives the console model through free functions that share one console state, so each test calls
 * ConsoleResetForTest before anything else to set the size and drop what earlier tests left. Text
 * then goes in through writes, line ends and cursor moves, and the results are read back as cell
 * contents, colours and cursor position. Row and Where turn that state into values the assertions
 * can compare and print. Columns and rows count from 1 throughout.
 */
#include "platform/console_model.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

namespace korvel::platform {
namespace {

// The characters of a row of the console, trailing blanks cut.
std::string Row(int row) {
  std::string text;
  for (int column = 1; column <= ConsoleWidth(); ++column)
    text += static_cast<char>(ConsoleCellAt(column, row).Char);
  // On an all-blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the result is
  // an empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

struct Cursor {
  int X, Y;
  bool operator==(const Cursor&) const = default;
};
// Lets failed comparisons and the SCOPED_TRACE message show a position as (x,y).
std::ostream& operator<<(std::ostream& out, const Cursor& c) {
  return out << "(" << c.X << "," << c.Y << ")";
}
Cursor Where() { return {ConsoleWhereX(), ConsoleWhereY()}; }

TEST(ConsoleModel, StartsEmptyInLightGreyWithTheCursorHome) {
  ConsoleResetForTest(80, 25);
  EXPECT_EQ(ConsoleWidth(), 80);
  EXPECT_EQ(ConsoleHeight(), 25);
  EXPECT_EQ(ConsoleWindowLeft(), 1);
  EXPECT_EQ(ConsoleWindowRight(), 80);
  // The parentheses around Cursor{1, 1} keep the macro from splitting its arguments at the comma
  // inside the braces.
  EXPECT_EQ(Where(), (Cursor{1, 1}));
  EXPECT_EQ(ConsoleColor(), 7);
  ConsoleResetForTest(40, 10);
  EXPECT_EQ(ConsoleWindowRight(), 40);
  EXPECT_EQ(ConsoleHeight(), 10);
}

TEST(ConsoleModel, WritingWrapsAtTheRightEdge) {
  ConsoleResetForTest(10, 5);
  ConsoleGotoXY(8, 2);
  ConsoleWrite("abc");
  EXPECT_EQ(Row(2), "       abc");
  EXPECT_EQ(Where(), (Cursor{1, 3})) << "a character in the last column moves to the next row";
  ConsoleWrite("de");
  EXPECT_EQ(Row(3), "de");
  ConsoleGotoXY(9, 3);
  // Fourteen characters from column 9: two finish row 3, ten fill row 4 and two start row 5, which
  // leaves the cursor at column 3.
  ConsoleWrite("0123456789abcd");
  EXPECT_EQ(Row(3), "de      01");
  EXPECT_EQ(Row(4), "23456789ab");
  EXPECT_EQ(Row(5), "cd");
  EXPECT_EQ(Where(), (Cursor{3, 5}));
}

TEST(ConsoleModel, WritingPastTheBottomRowScrollsTheWindowUp) {
  ConsoleResetForTest(4, 3);
  // Eleven characters in a window of twelve cells, so only the bottom right cell stays free and
  // nothing has scrolled yet.
  ConsoleWrite("AAAABBBBCCC");
  EXPECT_EQ(Where(), (Cursor{4, 3}));
  ConsoleSetColor(14);
  ConsoleWrite("C");  // the bottom right cell: the window scrolls at once
  EXPECT_EQ(Row(1), "BBBB");
  EXPECT_EQ(Row(2), "CCCC");
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(ConsoleCellAt(4, 2).Color, 14) << "colours move with their characters";
  // The current colour is 14 here, so this tells a fixed light grey fill from one in the current
  // colour.
  EXPECT_EQ(ConsoleCellAt(1, 3).Color, 7) << "the new row is blank light grey";
  EXPECT_EQ(Where(), (Cursor{1, 3}));
  ConsoleWrite("DD");
  EXPECT_EQ(Row(3), "DD");
}

TEST(ConsoleModel, LineEndGoesToTheNextRowAndErasesNothing) {
  ConsoleResetForTest(10, 3);
  ConsoleGotoXY(1, 2);
  ConsoleWrite("keep me");
  ConsoleGotoXY(5, 1);
  ConsoleNewLine();
  EXPECT_EQ(Where(), (Cursor{1, 2}));
  EXPECT_EQ(Row(2), "keep me");
  ConsoleNewLine();
  ConsoleWrite("x");
  ConsoleNewLine();  // on the bottom row: scroll
  EXPECT_EQ(Where(), (Cursor{1, 3}));
  EXPECT_EQ(Row(1), "keep me");
  EXPECT_EQ(Row(2), "x");
  EXPECT_EQ(Row(3), "");
}

TEST(ConsoleModel, MovesOutsideTheWindowAreIgnored) {
  const Cursor outside[] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-1, -1}, {81, 26}, {200, 5}};
  for (const Cursor& to : outside) {
    SCOPED_TRACE(testing::Message() << "move to " << to);
    ConsoleResetForTest(80, 25);
    ConsoleGotoXY(10, 4);
    ConsoleGotoXY(to.X, to.Y);
    EXPECT_EQ(Where(), (Cursor{10, 4}));
    // The write shows that the next character really lands in column 10, not only that the
    // reported position is unchanged.
    ConsoleWrite("t");
    EXPECT_EQ(Row(4), "         t");
  }
  const Cursor corners[] = {{1, 1}, {80, 1}, {1, 25}, {80, 25}};
  for (const Cursor& to : corners) {
    ConsoleResetForTest(80, 25);
    ConsoleGotoXY(to.X, to.Y);
    EXPECT_EQ(Where(), to);
  }
}

TEST(ConsoleModel, ClearFillsWithLightGreySpacesAndHomesTheCursor) {
  ConsoleResetForTest(20, 4);
  ConsoleSetColor(13);
  ConsoleGotoXY(3, 3);
  ConsoleWrite("text");
  ConsoleClear();
  for (int row = 1; row <= 4; ++row) {
    for (int column = 1; column <= 20; ++column) {
      ConsoleCell cell = ConsoleCellAt(column, row);
      ASSERT_EQ(cell.Char, ' ');
      ASSERT_EQ(cell.Color, 7);
    }
  }
  EXPECT_EQ(Where(), (Cursor{1, 1}));
  EXPECT_EQ(ConsoleColor(), 13) << "clearing keeps the text colour";
  ConsoleWrite("a");
  EXPECT_EQ(ConsoleCellAt(1, 1).Color, 13);
}

TEST(ConsoleModel, EachCellKeepsTheColourItWasWrittenIn) {
  ConsoleResetForTest(80, 25);
  ConsoleSetColor(14);
  ConsoleWrite("Y");
  ConsoleSetColor(3);
  ConsoleWrite("C");
  ConsoleSetColor(15);
  EXPECT_EQ(ConsoleColor(), 15);
  EXPECT_EQ(ConsoleCellAt(1, 1).Color, 14);
  EXPECT_EQ(ConsoleCellAt(2, 1).Color, 3);
  EXPECT_EQ(ConsoleCellAt(3, 1).Color, 7) << "unwritten cells keep their colour";
  // 0x1E is 16 + 14; only the 14 is kept.
  ConsoleSetColor(0x1E);  // a background part is not taken
  EXPECT_EQ(ConsoleColor(), 14);
}

TEST(ConsoleModel, ControlBytesAreCharactersLikeAnyOther) {
  ConsoleResetForTest(10, 3);
  // The explicit length of 6 is needed because the string holds a zero byte, where a plain C
  // string would end after four characters.
  ConsoleWrite(std::string("a\r\n\x1b\0b", 6));
  EXPECT_EQ(Where(), (Cursor{7, 1}));
  EXPECT_EQ(ConsoleCellAt(2, 1).Char, '\r');
  EXPECT_EQ(ConsoleCellAt(5, 1).Char, 0);
  EXPECT_EQ(ConsoleCellAt(6, 1).Char, 'b');
}

TEST(ConsoleModel, CellsOutsideTheWindowReadAsBlank) {
  ConsoleResetForTest(5, 2);
  for (Cursor at : {Cursor{0, 1}, Cursor{6, 1}, Cursor{1, 3}}) {
    ConsoleCell cell = ConsoleCellAt(at.X, at.Y);
    EXPECT_EQ(cell.Char, ' ');
    EXPECT_EQ(cell.Color, 7);
  }
}

TEST(ConsoleModel, NoTranscriptIsWrittenForAModelWithoutHost) {
  ConsoleResetForTest(10, 2);
  ConsoleWrite("hidden");
  // Capturing starts after the write, so only output from ConsoleWritePlainText is judged.
  testing::internal::CaptureStdout();
  ConsoleWritePlainText();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace korvel::platform
