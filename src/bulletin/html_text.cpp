/*
 * Turns CP437 bytes into UTF-8 page text one at a time, so single glyphs and whole texts get the
 * same escaping.
 */
#include "bulletin/html_text.h"

#include "platform/cp437.h"

namespace korvel::bulletin {

void AppendHtmlGlyph(std::string& html, char cp437) {
  switch (cp437) {
    case '&':
      html += "&amp;";
      break;
    case '<':
      html += "&lt;";
      break;
    case '>':
      html += "&gt;";
      break;
    case '"':
      html += "&quot;";
      break;
    case '\'':
      html += "&#39;";
      break;
    default:
      // The cast keeps bytes from 80h up at 128 to 255 where char is signed.
      html += platform::Cp437Glyph(static_cast<uint8_t>(cp437));
  }
}

std::string HtmlText(std::string_view cp437) {
  std::string html;
  html.reserve(cp437.size());
  for (char byte : cp437) AppendHtmlGlyph(html, byte);
  return html;
}

}  // namespace korvel::bulletin
