// The Windows host's names for the file services: DOS names are Windows names already.
#pragma once
#include <string>
#include <string_view>

namespace korvel::platform {

// The UTF-16 name that the Windows file calls take for a DOS name (CP437, up to its first
// zero byte); backslashes, slashes and drive letters stay as they are.
std::wstring WideHostPath(std::string_view dosName);

// UTF-16 for CP437 text, byte for byte: ASCII as it stands, bytes 80h to FFh as their glyphs.
std::wstring Cp437ToWide(std::string_view text);

}  // namespace korvel::platform
