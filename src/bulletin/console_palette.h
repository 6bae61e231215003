// The 16 colours of the text console as CSS colours, in the order the SGR sequences number
// them (see console_cells.h): the palette that ANSI art is drawn in.
#pragma once
#include <array>

namespace korvel::bulletin {

inline constexpr std::array<const char*, 16> kConsolePalette = {
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};

}  // namespace korvel::bulletin
