/*
 * Checks how lines of the configuration become numbers. StrToInt reads a whole text or gives 0,
 * and the decoders cut such a number down to 16 or 8 bits, with defaults for the day counts;
 * IntToStr goes the other way.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "run/config_file.h"

namespace korvel::run {
namespace {

struct StrToIntCase {
  std::string Text;
  int32_t Expected;
};

TEST(StrToInt, ReadsWhatTheTextSaysOrZero) {
  // Hex digits may fill all 32 bits, while a decimal magnitude ends at 2147483647 before the sign
  // is applied; so $80000000 gives INT32_MIN but -2147483648 gives 0. In the last case 250 spaces
  // leave room for five of the seven digits.
  const StrToIntCase cases[] = {
      {" 12", 12},
      {"   42", 42},
      {"+7", 7},
      {"007", 7},
      {"-5", -5},
      {"$1F", 31},
      {"$1f", 31},
      {"-$10", -16},
      {"$000000001", 1},  // leading zeros need no bits
      {"$7FFFFFFF", INT32_MAX},
      {"$FFFFFFFF", -1},  // top bit set: negative
      {"$80000000", INT32_MIN},
      {"$100000000", 0},  // 33 bits
      {"2147483647", INT32_MAX},
      {"-2147483647", -INT32_MAX},
      {"2147483648", 0},
      {"-2147483648", 0},  // the magnitude is over the decimal limit
      {"99999999999999999999", 0},
      {"12 ", 0},
      {"1e3", 0},
      {"-", 0},
      {"+", 0},
      {"$", 0},
      {"-$", 0},
      {"", 0},
      {"   ", 0},
      {"\t5", 0},  // only spaces are skipped
      {"- 5", 0},
      {"+-5", 0},
      {"$G", 0},
      {"0x10", 0},
      {std::string(250, ' ') + "1234567", 12345},  // a text keeps its first 255 characters
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.Text), c.Expected) << '"' << c.Text << '"';
}

TEST(IntToStr, WritesPlainDecimal) {
  // INT32_MIN is written in full, although StrToInt would read that text back as 0.
  const std::pair<int32_t, std::string> cases[] = {
      {0, "0"}, {7, "7"}, {-16, "-16"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(IntToStr(value), text) << value;
}

TEST(ConfigDecoding, SecurityLevelTakesTheLow16BitsAsSigned) {
  // Values wrap round at 65536: 70000 - 65536 = 4464, and -32769 + 65536 = 32767.
  const std::pair<std::string, int16_t> cases[] = {
      {"$1F", 31},      {"70000", 4464},   {"-5", -5},   {"", 0},           {"abc", 0},
      {"32767", 32767}, {"32768", -32768}, {"65536", 0}, {"-32769", 32767}, {"$FFFF", -1}};
  for (const auto& [line, level] : cases) EXPECT_EQ(DecodeSecurityLevel(line), level) << line;
}

TEST(ConfigDecoding, DaysTakeTheLow8BitsWithDefaultsForZero) {
  struct Case {
    std::string Line;
    uint8_t OldDays;
    uint8_t PurgeDays;
  };
  // The default is chosen after the cut to 8 bits: 256 and 512 leave 0 and so give 7 and 15, while
  // 300 leaves 44. The text "10 " gives the defaults too, because its trailing space makes it read
  // as 0.
  const Case cases[] = {
      {"0", 7, 15},     {"256", 7, 15},    {"512", 7, 15},     {"300", 44, 44},
      {"-1", 255, 255}, {"10 ", 7, 15},    {"letters", 7, 15}, {"", 7, 15},
      {"1", 1, 1},      {"255", 255, 255}, {"$10", 16, 16},    {"30", 30, 30},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeOldDays(c.Line), c.OldDays) << '"' << c.Line << '"';
    EXPECT_EQ(DecodePurgeDays(c.Line), c.PurgeDays) << '"' << c.Line << '"';
  }
}

}  // namespace
}  // namespace korvel::run
