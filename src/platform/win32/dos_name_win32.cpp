// DOS names on Windows. The host takes the configuration's backslash paths and drive letters
// as they stand, and looks names up without regard to case, so a name needs no mapping; only
// its CP437 bytes become UTF-16.
#include "platform/win32/dos_name_win32.h"

#include <windows.h>

#include "platform/cp437.h"
#include "platform/dos_name.h"

namespace korvel::platform {
namespace {

std::string_view UpToZero(std::string_view dosName) {
  if (size_t zero = dosName.find('\0'); zero != std::string_view::npos)
    return dosName.substr(0, zero);
  return dosName;
}

}  // namespace

std::string HostPath(std::string_view dosName) { return std::string(UpToZero(dosName)); }

std::wstring Cp437ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (char c : text) {
    uint8_t byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      out += static_cast<wchar_t>(byte);
      continue;
    }
    std::string_view glyph = Cp437Glyph(byte);
    wchar_t wide[2];
    int n = MultiByteToWideChar(CP_UTF8, 0, glyph.data(), static_cast<int>(glyph.size()), wide, 2);
    out.append(wide, n > 0 ? static_cast<size_t>(n) : 0);
  }
  return out;
}

std::wstring WideHostPath(std::string_view dosName) { return Cp437ToWide(UpToZero(dosName)); }

}  // namespace korvel::platform
