// The words of the check's findings on a door line: its minutes, the level against the
// security level, and why the menus let it count or not.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "bbs/door_decision.h"
#include "check/check_config.h"
#include "usage/log_scan.h"

namespace korvel::check {

std::string Trimmed(std::string_view text);
bool EqualIgnoringCase(std::string_view a, std::string_view b);
// Whether a time of the log reads HH:MM.
bool IsTime(std::string_view text);

std::string MinutesText(const usage::DoorRun& door);
// The door's level and whether it is within the security level, as the run's decision has it.
std::string LevelText(const CheckedSettings& settings, const bbs::DoorDecision& d);
// Why a door of DOORS.MNU counts or not; `hint` a line that names it with other cases or
// spaces.
std::string DoorListWhy(const CheckedSettings& settings, const bbs::DoorDecision& d,
                        const std::string& hint);
// Why a batch door counts or not; `doorText` the log's door text.
std::string BatchWhy(const CheckedSettings& settings, const bbs::DoorDecision& d,
                     const std::string& doorText);

}  // namespace korvel::check
