// The line on standard error for what a run meets and goes on past (exit code 0 all the
// same): "korvel: warning: " and what it met, with the file's host path and the host's reason
// where a file is at fault. A scheduler's log then keeps what a transcript alone would hide.
#pragma once
#include <string>
#include <string_view>

namespace korvel::run {

std::string WarningLine(std::string_view what);
void Warn(std::string_view what);

}  // namespace korvel::run
