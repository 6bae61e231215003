// Code page 437 to UTF-8, for showing the program's byte strings on a terminal.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::platform {

// UTF-8 for one CP437 byte. Control bytes 1 to 31 and 127 take their CP437 glyphs; 0 is a space.
std::string_view Cp437Glyph(uint8_t byte);
std::string Cp437ToUtf8(std::string_view text);

}  // namespace korvel::platform
