// The board check of the latest call: the caller log read by the run's own reader, with the
// run's reads (check_caller_log.h), the call's door lines as the run's scan lists them, and
// for every door line the decision of the run's own door lookup, fed the menu's lines by the
// check's one-attempt read (check_menu_reading.h) and put into words (check_door_words.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "check/check_config.h"
#include "check/check_report.h"

namespace korvel::check {

// A door run that a run would count and record.
struct CountedUse {
  int Line;          // of the call, from 1
  std::string Name;  // as recorded: at most 37 characters
  int16_t Minutes;
};

// Reports CALLERS.LOG, the latest call, what the node whose configuration file is
// `configName` has counted of it already, and every door line, and the menu files the lookups
// read (DOORS.MNU in any case); then every line of the board's menus and of those the call's
// lookups read (check_menus.h). `recording` is called for each counted door, where a run
// records it, before the next door line is looked up.
std::vector<CountedUse> CheckCall(CheckReport& report, const CheckedSettings& settings,
                                  const std::string& configName,
                                  const std::function<void(const CountedUse&)>& recording);

}  // namespace korvel::check
