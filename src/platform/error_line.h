// One plain line on standard error: what a scheduler's log keeps of a run that did not end
// well, beside the screen on standard output.
#pragma once
#include <string_view>

namespace korvel::platform {

// Writes the CP437 text as UTF-8, each byte through its glyph (so no control byte reaches the
// log or a terminal), and a line end. A standard error that takes nothing is not waited on.
void WriteErrorLine(std::string_view text);

}  // namespace korvel::platform
