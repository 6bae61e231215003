#include "bbs/line_warnings.h"

#include <algorithm>

#include "bbs/menu_lines.h"

namespace korvel::bbs {

std::string BareLfWords(std::string_view line, QuoteText quote) {
  const std::size_t lf = line.find('\n');
  std::string_view before = line.substr(0, lf);
  if (!before.empty() && before.back() == '\r') before.remove_suffix(1);
  std::string_view after = line.substr(lf + 1);
  const std::size_t next = after.find('\n');
  if (next != std::string_view::npos) after = after.substr(0, next);
  if (after.empty())
    return "ends with a bare LF, no CR: the board and korvel end a line at a CR only, so the LF "
           "is read as a character of the line " +
           quote(before);
  return "holds a bare LF line end: the board and korvel end a line at a CR only, so they read " +
         quote(before) + " and " + quote(after) + " as one line";
}

bool HeaderIsDoorLine(std::string_view header, bool listed) {
  const auto commas = std::count(header.begin(), header.end(), ',');
  return listed ? commas >= 3 && IsPlainLevel(ParseDoorListLine(header).LevelText)
                : commas >= 2 && IsPlainLevel(ParseMenuLine(header).LevelText);
}

}  // namespace korvel::bbs
