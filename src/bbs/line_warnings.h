// What the board check warns of in a board's text lines, in words a run uses too: a bare LF,
// which DOS does not end a line at, and a menu whose first line, the header every lookup skips,
// is a door line.
#pragma once
#include <cstdint>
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

// What a run and the check say of a menu's line `number` (the header being 1) as a run reads
// it: a bare LF, or a header that is a door line; empty for neither. `listed` for DOORS.MNU.
std::string MenuLineWords(int number, std::string_view line, bool listed, QuoteText quote);

// A menu level that is no plain number, and what it reads as.
std::string LevelNotNumberWords(std::string_view levelText, int16_t level, QuoteText quote);

// The node path as a batch door's text spells it, where it is not `nodePath`: the door then is
// another node's, whose batch name a run reads by this node's path's length. Empty where the
// door is no batch door or spells this node's path.
std::string OtherNodePathWords(std::string_view doorText, std::string_view nodePath,
                               QuoteText quote);

// A menu's line that no lookup reads, however the call goes: a Ctrl-Z ends the text before
// it, or (in a batch menu) an earlier line gives its key.
std::string AfterCtrlZWords(uint64_t linesAfter);
std::string KeyGivenBeforeWords(std::string_view key, int firstLine, QuoteText quote);

// A DOORS.MNU name with spaces at either end, or that differs from an earlier line's only in
// case or spaces: the lookup compares names exactly.
std::string SpacedNameWords(std::string_view name, QuoteText quote);
std::string NameLikeAnotherWords(std::string_view name, int otherLine, std::string_view other,
                                 QuoteText quote);

}  // namespace korvel::bbs
