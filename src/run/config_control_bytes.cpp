/*
 * Finds the first control byte in configuration lines, passing over the unread line, and words its
 * place for the error screen and the error line.
 */
#include "run/config_control_bytes.h"

#include <cstdio>

namespace korvel::run {
namespace {

constexpr char kTab = 9;
constexpr char kDelete = 0x7F;

}  // namespace

bool IsConfigControlByte(char byte) {
  // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20; the
  // unsigned value keeps CP437 letters allowed.
  const auto value = static_cast<unsigned char>(byte);
  return (value < 0x20 && byte != kTab) || byte == kDelete;
}

std::optional<ControlByteAt> ControlByteIn(std::string_view line, int number) {
  for (std::size_t at = 0; at < line.size(); ++at)
    if (IsConfigControlByte(line[at]))
      return ControlByteAt{number, at + 1, static_cast<unsigned char>(line[at])};
  return std::nullopt;
}

std::optional<ControlByteAt> FirstConfigControlByte(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    if (number == kUnreadConfigLine) continue;
    if (std::optional<ControlByteAt> at = ControlByteIn(lines[i], number)) return at;
  }
  return std::nullopt;
}

std::string ControlByteMessage(int lineNumber) {
  return "Configuration line " + std::to_string(lineNumber) + " holds a control character";
}

std::string ControlByteDetail(const ControlByteAt& at) {
  char hex[8];
  // Two hex digits at most, so "0x1F" and its ending zero fit the eight bytes.
  std::snprintf(hex, sizeof hex, "0x%02X", at.Byte);
  return "byte " + std::string(hex) + " at column " + std::to_string(at.Column);
}

}  // namespace korvel::run
