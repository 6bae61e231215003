// The check's reading of CALLERS.LOG: the latest call by the run's own reader, what a run
// meets in opening, locking and reading it, and the call's lines as a run keeps them.
#pragma once
#include "check/check_call_state.h"

namespace korvel::check {

// Reads the latest call into `c` and reports the log and the call.
void ReadLog(CallState& c);

}  // namespace korvel::check
