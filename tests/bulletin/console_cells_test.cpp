/*
 * Checks how ConsoleRow turns one line of bytes with ANSI escape sequences into the glyphs and
 * colours of a console row. The rendition goes in by reference and comes back changed, so the
 * table cases each start from a fresh one, while the carry-over test passes the same one twice.
 * Colours and cursor moves are tested apart: one table compares whole cells, the other only the
 * glyphs that Text collects.
 */
#include "bulletin/console_cells.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::bulletin {
namespace {

std::string Text(const std::vector<ConsoleCell>& row) {
  std::string text;
  for (const ConsoleCell& cell : row) text += cell.Glyph;
  return text;
}

constexpr Rendition kGrey{};
// Brightness is kept apart from the colour and adds 8 only when a cell is made: 7 with the flag
// set shows as 15. So ESC[22m brings this one back to 7, and ESC[32m gives 10, not 2.
constexpr Rendition kBrightWhiteOnBlue{7, 4, true};

// A sequence before "x", read from a rendition: the colours it gives the "x".
struct SgrCase {
  const char* Line;
  Rendition Before;
  uint8_t Foreground;
  uint8_t Background;
};

TEST(ConsoleCells, SelectGraphicRendition) {
  const SgrCase cases[] = {
      {"\x1b[0;34mx", kBrightWhiteOnBlue, 4, 0},    // the frame: reset, blue
      {"\x1b[1;37;44mx", kGrey, 15, 4},             // the title bar
      {"\x1b[1;33mx", kBrightWhiteOnBlue, 11, 4},   // the board's name keeps the bar's blue
      {"\x1b[0;1mx", kBrightWhiteOnBlue, 15, 0},    // reset, bright: bright white
      {"\x1b[32;40mx", kGrey, 2, 0},                // green on black
      {"\x1b[32;40mx", kBrightWhiteOnBlue, 10, 0},  // a colour keeps the brightness set
      {"\x1b[35;40mx", kGrey, 5, 0},
      {"\x1b[1;35;40mx", kGrey, 13, 0},
      {"\x1b[mx", kBrightWhiteOnBlue, 7, 0},     // no parameter: reset
      {"\x1b[;1mx", kBrightWhiteOnBlue, 15, 0},  // an empty parameter is 0
      {"\x1b[22mx", kBrightWhiteOnBlue, 7, 4},   // normal intensity
      {"\x1b[39;49mx", Rendition{2, 6, false}, 7, 0},
      {"\x1b[5;7;38;90mx", kBrightWhiteOnBlue, 15, 4},  // unknown renditions change nothing
      {"\x1b[31m\x1b[46mx", kGrey, 1, 6},
      {"\x1b[1m\x1b[0mx", kGrey, 7, 0},
  };
  for (const SgrCase& c : cases) {
    Rendition rendition = c.Before;
    const std::vector<ConsoleCell> row = ConsoleRow(c.Line, rendition);
    // Stops here if the row is empty, since row[0] is read next. The message skips the first ESC
    // so that the terminal prints the sequence instead of obeying it.
    ASSERT_EQ(row.size(), 1u) << c.Line + 1;
    EXPECT_EQ(row[0], (ConsoleCell{'x', c.Foreground, c.Background})) << c.Line + 1;
  }
}

TEST(ConsoleCells, RenditionCarriesToTheNextLine) {
  Rendition rendition;
  // The sequence follows the last glyph, so it can show only in the rendition handed on: 3 with
  // the flag set, which becomes 11 in the next line's cell.
  ConsoleRow("a\x1b[1;33;44m", rendition);
  EXPECT_EQ(rendition, (Rendition{3, 4, true}));
  EXPECT_EQ(ConsoleRow("b", rendition), (std::vector<ConsoleCell>{{'b', 11, 4}}));
}

// A line and the characters it leaves on its row.
struct TextCase {
  const char* Name;
  // A std::string, not a char pointer, because one case holds a NUL that would end the text early.
  std::string Line;
  std::string Shown;
};

TEST(ConsoleCells, CursorAndControlBytes) {
  const TextCase cases[] = {
      {"closing line", "\x1b[255D", ""},
      {"back to the margin", "abc\x1b[255Dx", "xbc"},
      {"back one", "abc\x1b[D\x1b[1Dx", "axc"},
      {"forward over blanks", "a\x1b[3Cb", "a   b"},
      {"forward of 0 is 1", "a\x1b[0Cb", "a b"},
      {"a move alone writes nothing", "ab\x1b[5C", "ab"},
      {"other sequences passed over", "a\x1b[2J\x1b[1;1H\x1b[?25lb", "ab"},
      {"control bytes are characters", "\x01\x07\r\n\t\b\x7f", "\x01\x07\r\n\t\b\x7f"},
      {"a NUL is a character", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"a lone ESC", "a\x1b", "a\x1b"},
      {"ESC without [", "\x1bXb", "\x1bXb"},
      {"an unfinished sequence", "\x1b[1;3", "\x1b[1;3"},
      {"a control byte inside", "\x1b[1\x07m", "\x1b[1\x07m"},
      {"a sequence after a broken one", "\x1b\x1b[31mx", "\x1bx"},
      {"CP437 frame bytes", "\xDA\xC4\xBF\xB3", "\xDA\xC4\xBF\xB3"},
  };
  for (const TextCase& c : cases) {
    Rendition rendition;
    // Text has one byte per cell, so this checks the row's length too: "ab" and a move of 5 must
    // leave two cells, not seven.
    EXPECT_EQ(Text(ConsoleRow(c.Line, rendition)), c.Shown) << c.Name;
  }
}

TEST(ConsoleCells, BlanksLeftByAMoveAreGreyOnBlack) {
  Rendition rendition{4, 4, true};
  const std::vector<ConsoleCell> row = ConsoleRow("a\x1b[2Cb", rendition);
  ASSERT_EQ(row.size(), 4u);
  EXPECT_EQ(row[1], ConsoleCell{});
  EXPECT_EQ(row[2], ConsoleCell{});
  EXPECT_EQ(row[3], (ConsoleCell{'b', 12, 4}));
}

TEST(ConsoleCells, RowHoldsAtMostItsLimit) {
  Rendition rendition;
  EXPECT_EQ(ConsoleRow(std::string(300, 'a'), rendition).size(), kConsoleRowLimit);
  EXPECT_TRUE(ConsoleRow("\x1b[300Cx", rendition).empty());
  // The count is the largest 32-bit unsigned value: the column must not wrap round and put the x
  // back on the row.
  EXPECT_TRUE(ConsoleRow("\x1b[4294967295Cx", rendition).empty());
  // The move right puts a in cell 254. The oversized move left stops at column 0, where c replaces
  // a blank without shortening the row.
  const std::vector<ConsoleCell> back = ConsoleRow("\x1b[254Cab\x1b[99999999Dc", rendition);
  ASSERT_EQ(back.size(), kConsoleRowLimit);
  EXPECT_EQ(back[0].Glyph, 'c');
  EXPECT_EQ(back[254].Glyph, 'a');
}

}  // namespace
}  // namespace korvel::bulletin
