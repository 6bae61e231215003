/*
 * Sorts the bulletin's lines in one pass, each by the bare text of its cells, while the open flag
 * and the running rendition carry over from line to line.
 */
#include "bulletin/screen_pages.h"

#include "bulletin/ascii_layout.h"

namespace korvel::bulletin {

std::string RowText(const ScreenRow& row) {
  std::string text;
  text.reserve(row.size());
  for (const ConsoleCell& cell : row) text += cell.Glyph;
  return text;
}

std::vector<ScreenPage> ScreenPages(const std::vector<std::string>& ansiLines) {
  std::vector<ScreenPage> pages;
  bool open = false;
  Rendition rendition;
  for (const std::string& line : ansiLines) {
    ScreenRow row = ConsoleRow(line, rendition);
    const std::string text = RowText(row);
    if (text == kClearScreenCode) {
      // An open page means pages is not empty, so back() is valid here; two clear codes in a row
      // start one page.
      if (!open || !pages.back().empty()) pages.emplace_back();
      open = true;
    } else if (text == kMorePromptCode) {
      open = false;
    } else if (open) {
      pages.back().push_back(std::move(row));
    } else if (!row.empty()) {
      pages.emplace_back().push_back(std::move(row));
      open = true;
    }
  }
  return pages;
}

}  // namespace korvel::bulletin
