// The one plain line on standard error for every run that does not end with exit code 0:
// "korvel: " and the message the screen shows, the host path and the host's reason where a
// file is at fault, and, when the run had already counted uses into KORVEL.DAT, how many, of
// which doors, which door lines of the call are left, and how to rewrite the bulletins without
// counting them again. The screens stay as they are; a transcript has the same account of the
// doors, so that a "Found door use" line above it is not taken for a door counted.
#pragma once
#include <string>
#include <string_view>

namespace korvel::run {

// The host path and the host's reason of the last file failure, as ": path: reason"; empty
// when no file operation has failed.
std::string FileFailureDetail();

// The line for `message`, as ReportFailure writes it.
std::string FailureLine(std::string_view message);
// Writes that line to standard error.
void ReportFailure(std::string_view message);

}  // namespace korvel::run
