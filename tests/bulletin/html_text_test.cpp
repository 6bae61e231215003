/*
 * Pins down how HtmlText turns CP437 bytes into text for a page. Markup characters become
 * references, control bytes become the glyphs CP437 draws for them, and the rest comes out as
 * UTF-8. Chosen strings show the exact result, and a sweep over the 256 byte values checks that
 * none comes through as a control or markup character.
 */
#include "bulletin/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::bulletin {
namespace {

struct EscapeCase {
  std::string Board;
  std::string Html;
};

TEST(HtmlText, HostileNamesShowAsText) {
  // Input is escaped without asking whether it is escaped already, so an ampersand that starts a
  // reference is written out again. NUL becomes a space, so the text after it is kept.
  const EscapeCase cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"&amp;", "&amp;amp;"},
      {"Tom & Jerry's \"BBS\"", "Tom &amp; Jerry&#39;s &quot;BBS&quot;"},
      {"<!-- x -->", "&lt;!-- x --&gt;"},
      {"]]><![CDATA[", "]]&gt;&lt;![CDATA["},
      {"a\x1b[31mb", "a\xE2\x86\x90[31mb"},  // ESC: its glyph, never the byte
      {"\x01\x02\x07\x08\x09", "\xE2\x98\xBA\xE2\x98\xBB\xE2\x80\xA2\xE2\x97\x98\xE2\x97\x8B"},
      {"\r\n", "\xE2\x99\xAA\xE2\x97\x99"},
      {std::string("a\0b", 3), "a b"},
      {"\x7f", "\xE2\x8C\x82"},
      {"", ""},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(HtmlText(c.Board), c.Html) << c.Board;
}

TEST(HtmlText, FrameInBoxDrawingCharacters) {
  EXPECT_EQ(HtmlText("\xDA\xC4\xBF\xB3\xC3\xB4\xC0\xD9"), "┌─┐│├┤└┘");
  EXPECT_EQ(HtmlText("\xB0\xB1\xB2\xDB\xFE"), "░▒▓█■");
  EXPECT_EQ(HtmlText("Caf\x82 \x9B"), "Café ¢");
}

// Every byte: no control character, no markup character, and '&' only to start one of the
// references written for the others.
TEST(HtmlText, NoByteReachesThePageAsControlOrMarkup) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string html = HtmlText(std::string(1, static_cast<char>(byte)));
    ASSERT_FALSE(html.empty()) << byte;
    for (char c : html) {
      // Unsigned, because the UTF-8 bytes from 80 up would be negative in a signed char and fail
      // the test against 0x20.
      const auto u = static_cast<unsigned char>(c);
      EXPECT_TRUE(u >= 0x20 && u != 0x7F) << byte;
      EXPECT_TRUE(c != '<' && c != '>' && c != '"' && c != '\'') << byte;
    }
    const std::size_t amp = html.find('&');
    if (amp != std::string::npos) {
      EXPECT_TRUE(html == "&amp;" || html == "&lt;" || html == "&gt;" || html == "&quot;" ||
                  html == "&#39;")
          << byte;
    }
  }
}

}  // namespace
}  // namespace korvel::bulletin
