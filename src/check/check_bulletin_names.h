// The board check of the two bulletins' names: whether they meet (lose their extensions to the
// cut of a DOS name, or to a zero byte), which ends a run at once, before it counts a use.
#pragma once
#include <string_view>

#include "bulletin/bulletin_names.h"
#include "check/check_report.h"

namespace korvel::check {

// The names as a run opens them; when they meet, the run's end is reported.
bulletin::BulletinNames CheckBulletinNames(CheckReport& report, std::string_view bulletinBase);

}  // namespace korvel::check
