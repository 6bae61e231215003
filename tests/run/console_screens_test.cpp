/*
 * Checks the centred text, the beep and the screens that end the program, by calling them and
 * reading the result back from the test console. Tests that meet a wait, a tone or an exit first
 * put up the fake services, which note each tone and delay and turn the exit into a ProgramExit
 * exception, so that checks can still run after it. The console keeps its cells, colours and
 * cursor between calls, so each test that draws resets it first and then sets whatever old text,
 * colour or cursor place it needs.
 */
#include "run/console_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "support/fake_services.h"
#include "support/screen_reader.h"

namespace korvel::run {
namespace {

using test::ColorIs;
using test::Draw;
using test::RowText;
using test::TextAt;

// One centring call and the column where its text should start. Width and Length are enough to
// work out Column, which counts from 1 as the console does.
struct CentreCase {
  const char* What;
  int Width;
  bool WithLineEnd;
  int Length;
  int Column;  // 0: the move is outside the window and the text starts at the cursor
};

TEST(Centring, PutsTheTextWhereTheWindowFormulaSays) {
  // The columns follow Width / 2 - Length / 2 in whole numbers, plus 1 with a line end: 80 and 43
  // give 40 - 21 = 19, or 20 with a line end. 80 characters give 0 and 120 give -20; neither is a
  // column, so both stand here as 0.
  const CentreCase cases[] = {
      {"banner title", 80, false, 43, 19},
      {"title with line end", 80, true, 43, 20},
      {"37 characters with line end", 80, true, 37, 23},
      {"empty text", 80, false, 0, 40},
      {"odd length", 80, false, 1, 40},
      {"79 characters", 80, false, 79, 1},
      {"81 characters with line end", 80, true, 81, 1},
      {"narrow window", 40, false, 10, 15},
      {"narrow window with line end", 40, true, 10, 16},
      {"80 characters", 80, false, 80, 0},
      {"82 characters with line end", 80, true, 82, 0},
      {"120 characters", 80, false, 120, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    platform::ConsoleResetForTest(c.Width, 25);
    // The cursor waits far from row 3, so a move that does not happen shows up as text at column 5
    // of row 10.
    platform::ConsoleGotoXY(5, 10);
    platform::ConsoleSetColor(14);
    std::string text(static_cast<std::size_t>(c.Length), 'T');
    // A first character unlike the rest marks the exact start; with only T's, a text one column
    // too far left would pass.
    if (!text.empty()) text.front() = '<';
    const uint8_t row = 3;
    if (c.WithLineEnd)
      CenterWriteLn(row, text);
    else
      CenterWrite(row, text);

    int startColumn = c.Column == 0 ? 5 : c.Column;
    int startRow = c.Column == 0 ? 10 : row;
    if (c.Length > 0) {
      EXPECT_EQ(TextAt(startColumn, startRow, 1), "<");
      EXPECT_TRUE(ColorIs(startColumn, startRow, 1, 14));
    }
    // Column 1 has no cell to its left, so this check begins at column 2.
    if (c.Column > 1) {
      EXPECT_NE(TextAt(c.Column - 1, row, 1), "T");
    }
    if (c.Column == 0) {
      EXPECT_EQ(RowText(row), "");
    }
    if (c.WithLineEnd) {
      EXPECT_EQ(platform::ConsoleWhereX(), 1);
    } else if (c.Column > 0 && c.Column + c.Length <= c.Width) {
      // Checked only while the cursor stays inside the window: 79 characters from column 1 leave
      // it at column 80. The empty text leaves it at column 40, so the move happens even with
      // nothing to write.
      EXPECT_EQ(platform::ConsoleWhereX(), c.Column + c.Length);
    }
  }
}

TEST(Centring, LineEndMovesToTheNextRow) {
  platform::ConsoleResetForTest();
  CenterWriteLn(2, "Door usage bulletins");
  EXPECT_EQ(platform::ConsoleWhereX(), 1);
  EXPECT_EQ(platform::ConsoleWhereY(), 3);
  CenterWrite(1, "title");
  // Five characters start at 40 - 5 / 2 = 38 and leave the cursor in the cell after them.
  EXPECT_EQ(platform::ConsoleWhereX(), 38 + 5);
  EXPECT_EQ(platform::ConsoleWhereY(), 1);
}

TEST(Beep, SoundsA440HertzToneFor100Milliseconds) {
  test::FakeServices services;
  Beep();
  // Each list must hold exactly one entry, so a second tone or a further delay fails as well.
  EXPECT_EQ(services.State().Tones, std::vector<uint16_t>{440});
  EXPECT_EQ(services.State().Delays, std::vector<uint32_t>{100});
  EXPECT_EQ(services.State().NoSoundCalls, 1);
}

// One expected piece of a screen: text from a column of a row in a colour.
struct Piece {
  int Row;
  int Column;
  uint8_t Color;
  std::string Text;
};

// A screen and the pieces it should leave. Show is a function rather than a result because the
// call ends in an exception, which has to be raised inside the test's try block.
struct ScreenCase {
  const char* What;
  std::function<void()> Show;
  std::vector<Piece> Pieces;
};

// It lives outside Screens so that the lambda there can use it without a capture.
const std::string kFileErrorMessage = "Unable to open KORVEL.DAT";

// A row that changes colour is given as two pieces that adjoin: the text before the program name
// is 16 characters from column 1, so the name starts at column 17.
std::vector<ScreenCase> Screens() {
  return {
      {"usage",
       [] { ShowUsage(); },
       {{5, 1, 14, "Please check your command line....Program Usage is as follows:"},
        {7, 1, 15, "         USAGE: "},
        {7, 17, 13, "KORVEL <ConfigFile>"},
        {9, 1, 15, "   where: <ConfigFile> is the name of the configuration file."},
        {11, 1, 14, "       Example: "},
        {11, 17, 15, "KORVEL KORVEL.1"}}},
      {"configuration error",
       [] { ShowConfigError("Node Path is incorrect"); },
       {{5, 1, 14, "Please check your configuration"},
        {7, 1, 15, "   The following error was reported:"},
        {9, 1, 13, "Node Path is incorrect"}}},
      {"file error",
       [] { ShowFileError(kFileErrorMessage); },
       {{5, 1, 14, "Please check your configuration"},
        {7, 1, 15, "   The following file error was reported:"},
        {9, 1, 13, kFileErrorMessage}}},
  };
}

// Whether the wait ends on a key or on standard input at its end, the screen and its exit code
// are the same.
TEST(Screens, DrawTheirLinesOverTheOldScreenAndEndWithExitCode1) {
  for (const auto& screen : Screens()) {
    for (bool inputEnded : {false, true}) {
      SCOPED_TRACE(screen.What);
      SCOPED_TRACE(inputEnded ? "input at its end" : "a key");
      test::FakeServices services;
      // Exactly one of the two is set, so the closing countdown ends at once and does not run
      // through its 60 seconds.
      services.State().KeyWaiting = !inputEnded;
      services.State().KeyInputEnded = inputEnded;
      platform::ConsoleResetForTest();
      // Progress lines from earlier: longer than the screen's lines, on every row it passes.
      const std::string old(79, '.');
      for (int row = 5; row <= 12; ++row) Draw(1, row, old, 11);

      try {
        screen.Show();
        // Reached only if Show returns; FAIL then leaves the whole test.
        FAIL() << "the screen should end the program";
      } catch (const test::ProgramExit& e) {
        EXPECT_EQ(e.Code, 1);
      }

      for (const auto& p : screen.Pieces) {
        int n = static_cast<int>(p.Text.size());
        EXPECT_EQ(TextAt(p.Column, p.Row, n), p.Text) << "row " << p.Row;
        EXPECT_TRUE(ColorIs(p.Column, p.Row, n, p.Color)) << "row " << p.Row;
      }
      // Every cell that a screen does not write keeps what it showed.
      for (int row = 5; row <= 12; ++row) {
        // The last column that a piece of this row reaches, or 0 for a row without pieces, which
        // is then checked in full. Row 7 of the usage screen gives 17 - 1 + 19 = 35, so the 44
        // cells from column 36 must still show the old dots.
        int written = 0;
        for (const auto& p : screen.Pieces)
          if (p.Row == row) written = std::max(written, p.Column - 1 + int(p.Text.size()));
        int rest = 79 - written;
        EXPECT_EQ(TextAt(written + 1, row, rest), old.substr(0, rest)) << "row " << row;
        EXPECT_TRUE(ColorIs(written + 1, row, rest, 11)) << "row " << row;
      }
      // The comparison stops at column 36, just before the two cells of the count.
      EXPECT_EQ(RowText(15).substr(0, 36), "<Press any key to continue, or wait ");
      EXPECT_EQ(platform::ConsoleColor(), 7);
    }
  }
}

TEST(Screens, LongFileErrorMessageGoesOnInTheNextRows) {
  test::FakeServices services;
  services.State().KeyWaiting = true;
  platform::ConsoleResetForTest();
  std::string message(300, 'm');
  // Index 254 is the 255th character, the last one shown. Rows 9 to 11 take 240 of them, so it
  // lands in column 15 of row 12, and the 256th would be in column 16.
  message[254] = 'Z';
  EXPECT_THROW(ShowFileError(message), test::ProgramExit);
  EXPECT_EQ(TextAt(1, 9, 80), std::string(80, 'm'));
  EXPECT_EQ(TextAt(1, 12, 15), std::string(14, 'm') + "Z");  // 255 characters end on row 12
  EXPECT_NE(TextAt(16, 12, 1), "m");
}

TEST(Screens, EmptyFileErrorMessageLeavesRow9AsItWas) {
  test::FakeServices services;
  services.State().KeyWaiting = true;
  platform::ConsoleResetForTest();
  Draw(1, 9, "Found door use...", 11);
  EXPECT_THROW(ShowFileError(""), test::ProgramExit);
  EXPECT_EQ(RowText(9), "Found door use...");
  EXPECT_TRUE(ColorIs(1, 9, 17, 11));
  // Row 7 proves that the screen was drawn, so row 9 was left alone because of the empty message
  // and not because the drawing stopped early.
  EXPECT_EQ(RowText(7), "   The following file error was reported:");
}

}  // namespace
}  // namespace korvel::run
