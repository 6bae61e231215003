// Texts of the board (CP437 byte strings) as the text of an HTML page in UTF-8: each byte as
// the glyph code page 437 draws for it, control bytes too, and the characters that HTML would
// read as markup written as character references. No control character reaches the page.
#pragma once
#include <string>
#include <string_view>

namespace korvel::bulletin {

void AppendHtmlGlyph(std::string& html, char cp437);
std::string HtmlText(std::string_view cp437);

}  // namespace korvel::bulletin
