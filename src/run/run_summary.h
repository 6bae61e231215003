// The end of a transcript of a run that went through: what became of each door line of the
// call (counted, with its name and minutes; not counted, and why) and each file the run
// wrote, by the DOS name the run gave it, as the screens name files. The window never shows
// it; a scheduler's log keeps it.
#pragma once

namespace korvel::run {

// `scanned`: the run counted a call (a bulletins-only run has no door lines to tell of).
void EndWithSummary(bool scanned);

}  // namespace korvel::run
