// The one plain line on standard error for every run that does not end with exit code 0:
// "korvel: " and the message the screen shows, the host path and the host's reason where a
// file is at fault, and, when the run had already counted uses into KORVEL.DAT, how many and
// how to rewrite the bulletins without counting them again. The screens stay as they are.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::run {

// A use of the call was written to KORVEL.DAT (the log scan says so after each one).
void NoteUseCounted();
// How many this run has counted so far.
uint32_t UsesCounted();

// The line for `message`, as ReportFailure writes it.
std::string FailureLine(std::string_view message);
// Writes that line to standard error.
void ReportFailure(std::string_view message);

}  // namespace korvel::run
