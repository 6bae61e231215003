// Control bytes in the configuration's lines. A board's texts are CP437, whose bytes from 0x80
// up are letters and frame characters (board names hold them), but a byte below 0x20 or 0x7F
// in a name or a path is no text a sysop means: a zero byte ends a DOS name there (so the two
// bulletins' names meet in one file), and the others make names that the board never finds.
// A run refuses such a line on the configuration error screen before it opens anything else.
//
// A tab is let through: editors leave them at the ends of lines, and a tab beside a number
// already reads as no number, whose default a working board may rely on. Line 2 is never
// read for anything, so nothing in it is refused. CR, LF and Ctrl-Z are the line rules of the
// reader (they end a line or the text) and never reach a line.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::run {

// Whether the byte is one that a configuration line may not hold.
bool IsConfigControlByte(char byte);

// A line's first control byte: the line's number (from 1) and the byte's column (from 1).
struct ControlByteAt {
  int Line;
  std::size_t Column;
  unsigned char Byte;
};

// Line `number`'s first control byte; nothing when it has none.
std::optional<ControlByteAt> ControlByteIn(std::string_view line, int number);

// The one line whose control bytes no run refuses.
constexpr int kUnreadConfigLine = 2;

// The first control byte of the lines a run refuses them in (lines[0] is line 1); nothing
// when there is none.
std::optional<ControlByteAt> FirstConfigControlByte(const std::vector<std::string>& lines);

// The configuration error screen's message for it: "Configuration line 5 holds a control
// character".
std::string ControlByteMessage(int lineNumber);
// The byte and its column, for the standard error line: "byte 0x00 at column 6".
std::string ControlByteDetail(const ControlByteAt& at);

}  // namespace korvel::run
