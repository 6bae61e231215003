// The program-wide state of a run: the settings of configuration lines 1 to 6 and what the
// run driver works out for the later steps. The driver sets each item before the step that
// reads it.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace korvel::run {

constexpr int kMaxLogLines = 150;

struct RunState {
  std::string ConfigFileName;
  std::string BoardName;     // line 1
  std::string Line2;         // line 2, read but not used
  std::string MainBbsPath;   // line 3
  std::string NodePath;      // line 4
  std::string BulletinName;  // line 5
  std::string BulletinBase;  // the display directory, then BulletinName: no extension yet
  int16_t SecurityLevel;     // line 6
  std::string PathErrorMessage;
  std::string CallerLogPath;
  // Entries 1 to LogLineCount hold the lines of the latest call (entry 0 is not used).
  std::array<std::string, kMaxLogLines + 1> LogLines;
  int16_t LogLineCount;
};

RunState& State();

}  // namespace korvel::run
