// The board check's reading of the configuration file: its bytes taken into lines, and every
// line decoded as a run decodes it, with what it means and what is likely a mistake.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_report.h"
#include "run/config_file.h"

namespace korvel::check {

constexpr int kConfigLines = run::kConfigLineCount;

// The lines of the configuration file, split by the run's own splitter.
using run::ConfigText;
using run::SplitConfigLines;

// The settings of a run, as the run driver and the bulletin pass decode them.
struct CheckedSettings {
  std::string BoardName;
  std::string MainBbsPath;
  std::string NodePath;
  std::string BulletinName;
  int16_t SecurityLevel;
  uint8_t OldDays;
  uint8_t PurgeDays;
  std::string HtmlPagePath;  // line 9; empty for none
};

// Decodes lines 1 to 8 (empty past the end) and reports each, and the file as a whole; and
// line 9, where it is set.
CheckedSettings CheckConfigLines(const ConfigText& text, CheckReport& report);

}  // namespace korvel::check
