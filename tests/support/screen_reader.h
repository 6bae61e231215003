// Reading back what the program drew on the console model.
#pragma once
#include <cstdint>
#include <string>

#include "platform/console.h"

namespace korvel::test {

// The characters of `length` cells from (column, row).
inline std::string TextAt(int column, int row, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c)
    text.push_back(static_cast<char>(platform::ConsoleCellAt(c, row).Char));
  return text;
}

// True when every cell of the run has that colour.
inline bool ColorIs(int column, int row, int length, uint8_t color) {
  for (int c = column; c < column + length; ++c)
    if (platform::ConsoleCellAt(c, row).Color != color) return false;
  return true;
}

// The text of a row with blank and empty cells at its end dropped.
inline std::string RowText(int row) {
  std::string text = TextAt(1, row, platform::ConsoleWidth());
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Writes text at a position in a colour, as earlier output would have left it.
inline void Draw(int column, int row, const std::string& text, uint8_t color = 7) {
  platform::ConsoleGotoXY(column, row);
  platform::ConsoleSetColor(color);
  platform::ConsoleWrite(text);
}

}  // namespace korvel::test
