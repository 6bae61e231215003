/*
 * Checks the translation of CP437 bytes to UTF-8 in three steps: known glyphs for chosen bytes,
 * the form and uniqueness of all 256 glyphs, and whole strings.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korvel::platform {
namespace {

TEST(Cp437, LandmarkBytesShowTheirGlyphs) {
  struct Case {
    uint8_t Byte;
    const char* Glyph;
  };
  const Case cases[] = {
      {0xB3, "│"}, {0xC4, "─"}, {0xDA, "┌"}, {0xBF, "┐"}, {0xC0, "└"}, {0xD9, "┘"},
      {0xC3, "├"}, {0xB4, "┤"}, {0xCD, "═"}, {0xBA, "║"}, {0xDB, "█"}, {0xB0, "░"},
      {0x80, "Ç"}, {0x81, "ü"}, {0x9B, "¢"}, {0x9E, "₧"}, {0xA8, "¿"}, {0xE1, "ß"},
      {0xE6, "µ"}, {0xF8, "°"}, {0xFA, "·"}, {0xFD, "²"}, {0xFE, "■"}, {0xFF, "\u00A0"},
      {'A', "A"},  {' ', " "},  {'~', "~"},  {0x00, " "}, {0x01, "☺"}, {0x0D, "♪"},
      {0x1B, "←"}, {0x1F, "▼"}, {0x7F, "⌂"},
  };
  for (const Case& c : cases) {
    // The cast to int makes the stream print a number; a uint8_t would come out as a character.
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.Byte));
    EXPECT_EQ(Cp437Glyph(c.Byte), c.Glyph);
  }
}

// Every byte is one character of valid UTF-8 that no terminal takes as a control: a byte
// from a log line can never reach the terminal as an escape or a line end.
TEST(Cp437, EveryByteIsOnePrintableCharacterAndNoTwoShare) {
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    std::string glyph(Cp437Glyph(static_cast<uint8_t>(b)));
    ASSERT_FALSE(glyph.empty());
    unsigned char lead = static_cast<unsigned char>(glyph[0]);
    // The lead byte fixes the length: 0xE2, which starts "─", gives 3. A continuation byte in its
    // place gives 0, which a non-empty glyph can't match.
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    ASSERT_EQ(glyph.size(), length);
    for (size_t i = 1; i < glyph.size(); ++i)
      EXPECT_EQ(static_cast<unsigned char>(glyph[i]) & 0xC0, 0x80);
    if (length == 1) {
      EXPECT_GE(lead, 0x20);
      EXPECT_NE(lead, 0x7F);
    } else {
      // U+0080 to U+009F are encoded as 0xC2 with a second byte below 0xA0; U+00A0, the glyph of
      // 0xFF, just passes.
      EXPECT_FALSE(lead == 0xC2 && static_cast<unsigned char>(glyph[1]) < 0xA0) << "C1 control";
    }
    // Byte 0 shares the blank of 0x20 and would fail here.
    if (b != 0) {
      EXPECT_TRUE(seen.insert(glyph).second) << "glyph shared: " << glyph;
    }
  }
  EXPECT_EQ(Cp437Glyph(0), Cp437Glyph(' '));
}

TEST(Cp437, TextTranslatesByteByByte) {
  EXPECT_EQ(Cp437ToUtf8(""), "");
  EXPECT_EQ(Cp437ToUtf8("\xDA\xC4\xBF Door \xB3\x1B[2J"), "┌─┐ Door │←[2J");
  EXPECT_EQ(Cp437ToUtf8(std::string("a\0b", 3)), "a b");
}

}  // namespace
}  // namespace korvel::platform
