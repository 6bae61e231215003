// The text console's reading of one line of the ANSI bulletin: the characters it shows, each a
// cell with the colours that the line's Select Graphic Rendition sequences give it.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvel::bulletin {

// The colours are the text console's 16, numbered as the SGR sequences number them: 0 black,
// 1 red, 2 green, 3 brown, 4 blue, 5 magenta, 6 cyan, 7 grey; 8 to 15 their bright forms.
struct ConsoleCell {
  char Glyph = ' ';  // the CP437 byte shown
  uint8_t Foreground = 7;
  uint8_t Background = 0;

  bool operator==(const ConsoleCell&) const = default;
};

// What the console keeps from one line to the next.
struct Rendition {
  uint8_t Foreground = 7;  // 0 to 7; bright adds 8 to it
  uint8_t Background = 0;  // 0 to 7
  bool Bright = false;

  bool operator==(const Rendition&) const = default;
};

// The cells that `line` leaves on a row that starts blank with the cursor at its left edge,
// under `rendition`, which the line's sequences then change. A well-formed control sequence
// (ESC [ parameters final) is read: SGR 0, 1, 22, 30 to 37, 39, 40 to 47 and 49 set the
// colours, C and D move the cursor right and left, any other is passed over. Every other byte,
// a control byte or an ESC that starts no sequence included, is a character shown as its CP437
// glyph. A row never holds more than kConsoleRowLimit cells.
inline constexpr std::size_t kConsoleRowLimit = 255;
std::vector<ConsoleCell> ConsoleRow(std::string_view line, Rendition& rendition);

}  // namespace korvel::bulletin
