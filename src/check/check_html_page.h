// The board check of the report's web page (configuration line 9): what its host path holds,
// whether this user may create files in its directory, as a run must to write the page whole
// beside the old one, the links on the way, and room on its file system.
#pragma once
#include <string>

#include "check/check_report.h"

namespace korvel::check {

// Nothing for an empty path: a run writes no page then.
void CheckHtmlPage(CheckReport& report, const std::string& hostPath);

}  // namespace korvel::check
