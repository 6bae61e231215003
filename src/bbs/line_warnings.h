// What the board check warns of in a board's text lines, in words a run uses too: a bare LF,
// which DOS does not end a line at, and a menu whose first line, the header every lookup skips,
// is a door line.
#pragma once
#include <string>
#include <string_view>

namespace korvel::bbs {

using QuoteText = std::string (*)(std::string_view text);

// For a line that holds a bare LF: what the board and korvel read there, the two sides quoted
// with `quote`.
std::string BareLfWords(std::string_view line, QuoteText quote);

// Whether a menu's header line has the form of one of its door lines (DOORS.MNU's when
// `listed`, a batch menu's otherwise), so that the door on it is never found.
bool HeaderIsDoorLine(std::string_view header, bool listed);

}  // namespace korvel::bbs
