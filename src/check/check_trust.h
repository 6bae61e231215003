// The check run as root says what a run as root decides about the board (run/board_trust.h):
// at the same points of the run's order, by the same judgement.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "check/check_report.h"

namespace korvel::check {

// For a check run as root: when another user may change an entry on the way to one of the
// names, an error line naming it, why, and how to run instead, and the run's end on the file
// error screen. `configName` is the configuration file's name, for the topic and
// the command line of the advice.
void CheckTrust(CheckReport& report, const std::vector<std::string>& dosNames,
                std::string_view configName);

}  // namespace korvel::check
