// StrToInt against a straightforward reading of its rules (spaces, sign, decimal or "$" hex,
// the whole text a number, 32-bit limits), the three line decoders built on it, and the
// round trip through IntToStr.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "run/config_file.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int32_t ExpectedValue(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint64_t value = 0;
  if (i < s.size() && s[i] == '$') {
    ++i;
    if (i == s.size()) return 0;
    for (; i < s.size(); ++i) {
      const int d = HexDigit(s[i]);
      if (d < 0) return 0;
      value = value * 16 + static_cast<uint64_t>(d);
      if (value > 0xFFFFFFFFu) return 0;
    }
    const uint32_t bits = static_cast<uint32_t>(value);
    return static_cast<int32_t>(negative ? 0u - bits : bits);
  }
  if (i == s.size()) return 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(s[i] - '0');
    if (value > 2147483647u) return 0;
  }
  const int32_t positive = static_cast<int32_t>(value);
  return negative ? -positive : positive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace korvel;
  const std::string text(reinterpret_cast<const char*>(data), size < 255 ? size : 255);

  const int32_t value = run::StrToInt(text);
  fuzz::Check(value == ExpectedValue(text), "StrToInt disagrees with its rules");

  const uint32_t bits = static_cast<uint32_t>(value);
  fuzz::Check(run::DecodeSecurityLevel(text) == static_cast<int16_t>(bits & 0xFFFF),
              "security level is not the low 16 bits");
  const uint8_t low = static_cast<uint8_t>(bits & 0xFF);
  fuzz::Check(run::DecodeOldDays(text) == (low == 0 ? 7 : low), "old days decoding");
  fuzz::Check(run::DecodePurgeDays(text) == (low == 0 ? 15 : low), "purge days decoding");

  // Any 32-bit value prints as its decimal text and reads back, except the lowest, whose
  // digits lie beyond the positive limit.
  if (size >= 4) {
    int32_t any;
    std::memcpy(&any, data, sizeof any);
    const std::string printed = run::IntToStr(any);
    fuzz::Check(printed == std::to_string(any), "IntToStr is not the decimal text");
    if (any != std::numeric_limits<int32_t>::min())
      fuzz::Check(run::StrToInt(printed) == any, "IntToStr does not read back");
  }
  return 0;
}
