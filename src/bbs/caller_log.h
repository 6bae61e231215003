// The caller log: keeps the lines after the last call separator.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/run_state.h"

namespace korvel::bbs {

inline constexpr std::string_view CallSeparator = "****************************************";

using LogLineArray = std::array<std::string, app::kMaxLogLines + 1>;

// Fills entries 1 to logLineCount with the latest call's lines (80 characters each). Its
// failures write a plain console line and end the program: with exit code 0 when there is no
// log yet, otherwise (a log that cannot be opened or locked, a read that fails) with 1.
void ReadCallerLog(std::string_view path, LogLineArray& logLines, int16_t& logLineCount);

}  // namespace korvel::bbs
