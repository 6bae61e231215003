// What the console model shows, as text, for tests that read the screen back.
#pragma once
#include <cstdint>
#include <string>

#include "platform/console.h"

namespace korvel::test {

// The characters of a console row, trailing blanks dropped.
inline std::string ScreenRow(int row) {
  std::string text;
  for (int column = 1; column <= platform::ConsoleWidth(); ++column) {
    const uint8_t c = platform::ConsoleCellAt(column, row).Char;
    text += static_cast<char>(c == 0 ? ' ' : c);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace korvel::test
