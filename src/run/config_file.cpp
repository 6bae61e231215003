#include "run/config_file.h"

#include <cstdint>
#include <utility>

#include "platform/dos_error.h"
#include "share/io_result.h"
#include "share/pstring.h"
#include "share/text_file.h"

namespace korvel::run {
namespace {

constexpr std::size_t kConfigLineCapacity = 255;

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

uint8_t DecodeDays(std::string_view line, uint8_t fallback) {
  uint8_t days = static_cast<uint8_t>(static_cast<uint32_t>(StrToInt(line)) & 0xFFu);
  return days == 0 ? fallback : days;
}

}  // namespace

std::vector<std::string> ReadConfigLines(std::string_view fileName, int16_t count) {
  share::TextFile f{};
  share::AssignText(f, Cut(fileName), share::BareLf::EndsLine);
  share::OpenTextForReading(f);
  share::CheckIo();
  std::vector<std::string> lines;
  for (int16_t i = 1; i <= count; ++i) {
    lines.push_back(share::ReadLine(f, kConfigLineCapacity));
    share::CheckIo();
  }
  share::CloseText(f);
  share::CheckIo();
  return lines;
}

std::string ReadConfigLine(std::string_view fileName, int16_t lineNumber) {
  std::vector<std::string> lines = ReadConfigLines(fileName, lineNumber);
  return lines.empty() ? std::string() : std::move(lines.back());
}

// A missing file or line gives empty text, and with it the setting's default. A read that
// fails is no missing line: the default would stand for a setting that the file may hold, so
// it ends the program as a failed checked read does (and so does a failed close).
std::string ReadConfigLineQuiet(std::string_view fileName, int16_t lineNumber) {
  share::TextFile f{};
  share::AssignText(f, Cut(fileName), share::BareLf::EndsLine);
  share::OpenTextForReading(f);
  if (const uint16_t code = share::IoResult(); code != 0) {
    if (code == platform::kFileNotFound || code == platform::kPathNotFound) return std::string();
    share::RuntimeError(code);
  }
  std::string line;
  for (int16_t i = 1; i <= lineNumber; ++i) {
    line = share::ReadLine(f, kConfigLineCapacity);
    share::CheckIo();
  }
  share::CloseText(f);
  share::CheckIo();
  return line;
}

int32_t StrToInt(std::string_view text) {
  text = text.substr(0, kMaxText);
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t magnitude = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return 0;
    for (; i < text.size(); ++i) {
      int digit = HexDigitValue(text[i]);
      if (digit < 0) return 0;
      if (magnitude > 0x0FFFFFFFu) return 0;  // would need more than 32 bits
      magnitude = magnitude << 4 | static_cast<uint32_t>(digit);
    }
  } else {
    if (i == text.size()) return 0;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c < '0' || c > '9') return 0;
      uint32_t next = magnitude * 10u + static_cast<uint32_t>(c - '0');
      if (magnitude > 214748364u || next > 2147483647u) return 0;
      magnitude = next;
    }
  }
  // Unsigned arithmetic: a hexadecimal value with its top bit set wraps to a negative number.
  uint32_t bits = negative ? 0u - magnitude : magnitude;
  return static_cast<int32_t>(bits);
}

std::string IntToStr(int32_t value) { return std::to_string(value); }

int16_t DecodeSecurityLevel(std::string_view line6) {
  uint32_t bits = static_cast<uint32_t>(StrToInt(line6));
  return static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFFu));
}

uint8_t DecodeOldDays(std::string_view line7) { return DecodeDays(line7, 7); }
uint8_t DecodePurgeDays(std::string_view line8) { return DecodeDays(line8, 15); }

}  // namespace korvel::run
