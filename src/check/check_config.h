// The board check's reading of the configuration file: its bytes taken into lines, and every
// line decoded as a run decodes it, with what it means and what is likely a mistake.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_report.h"

namespace korvel::check {

constexpr int kConfigLines = 8;

// The lines of the configuration file: a CR, a CR LF or a bare LF ends a line, a Ctrl-Z ends
// the text, a line keeps its first 255 characters.
struct ConfigText {
  std::vector<std::string> Lines;  // every line up to the end of the text
  int BareLfEnds = 0;              // lines ended by an LF with no CR before it
  int CutLines = 0;                // lines longer than 255 characters
  bool CtrlZ = false;              // a Ctrl-Z ended the text
};

ConfigText SplitConfigLines(std::string_view bytes);

// The settings of a run, as the run driver and the bulletin pass decode them.
struct CheckedSettings {
  std::string BoardName;
  std::string MainBbsPath;
  std::string NodePath;
  std::string BulletinName;
  int16_t SecurityLevel;
  uint8_t OldDays;
  uint8_t PurgeDays;
};

// Decodes lines 1 to 8 (empty past the end) and reports each, and the file as a whole.
CheckedSettings CheckConfigLines(const ConfigText& text, CheckReport& report);

}  // namespace korvel::check
