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

std::string MenuLineWords(int number, std::string_view line, bool listed, QuoteText quote) {
  if (line.find('\n') != std::string_view::npos)
    return (number == 1 ? "the header line " : "") + BareLfWords(line, quote);
  if (number == 1 && HeaderIsDoorLine(line, listed))
    return quote(line) +
           " looks like a door line, but a menu's first line is its header, which the board and "
           "korvel skip: the door on it is never found";
  return {};
}

std::string LevelNotNumberWords(std::string_view levelText, int16_t level, QuoteText quote) {
  return "the level " + quote(levelText) + " is no number (read as " + std::to_string(level) + ")";
}

std::string OtherNodePathWords(std::string_view doorText, std::string_view nodePath,
                               QuoteText quote) {
  if (!IsBatchDoor(doorText)) return {};
  const std::string logPath = BatchDoorPath(doorText);
  if (logPath == nodePath) return {};
  return "the door's path " + quote(logPath) + " is another node's (NodePath is " +
         quote(nodePath) + ")";
}

std::string AfterCtrlZWords(uint64_t linesAfter) {
  return "a Ctrl-Z ends the menu's text here for the board and korvel: " +
         std::to_string(linesAfter) + (linesAfter == 1 ? " line" : " lines") +
         " after it, and any door on them, are never read";
}

std::string KeyGivenBeforeWords(std::string_view key, int firstLine, QuoteText quote) {
  return "the key " + quote(key) + " is given on line " + std::to_string(firstLine) +
         " already: a lookup takes the first line with its key, so this line is never found";
}

std::string SpacedNameWords(std::string_view name, QuoteText quote) {
  return "the name " + quote(name) +
         " has spaces at its start or end, which are part of it: names compare exactly, so "
         "only a door line that spells them finds it";
}

std::string NameLikeAnotherWords(std::string_view name, int otherLine, std::string_view other,
                                 QuoteText quote) {
  return "the name " + quote(name) + " differs from " + quote(other) + " on line " +
         std::to_string(otherLine) +
         " only in case or spaces: names compare exactly, so they are two doors";
}

}  // namespace korvel::bbs
