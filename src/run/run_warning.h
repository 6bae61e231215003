// The line on standard error for what a run meets and goes on past (exit code 0 all the
// same): "korvel: warning: " and what it met, with the file's host path and the host's reason
// where a file is at fault. A scheduler's log then keeps what a transcript alone would hide.
#pragma once
#include <string>
#include <string_view>

namespace korvel::run {

std::string WarningLine(std::string_view what);
void Warn(std::string_view what);
// Warn, unless the same words were said before in this run (a menu read for each door line).
void WarnOnce(std::string_view what);
// The host path of a DOS name, for a warning to name its file.
std::string WarningPath(std::string_view dosName);

// A door line of the call that the menus do not let count, or that counts by a level that is
// no plain number: the caller log, the line of the call (the separator line being 0), the
// log's door text and why.
void WarnOfDoorLine(int callLine, std::string_view doorText, bool counted, std::string_view why);

}  // namespace korvel::run
