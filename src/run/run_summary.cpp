/*
 * Closes the transcript with notes drawn from two records kept elsewhere: the call's door lines
 * with their fates, and the names of the files written. It reports what they hold when called, so
 * it belongs after the counting and writing.
 */
#include "run/run_summary.h"

#include <string>

#include "platform/console.h"
#include "run/call_doors.h"
#include "share/written_files.h"

namespace korvel::run {
namespace {

std::string Outcome(const CallDoorLine& line) {
  switch (line.Fate) {
    case DoorFate::Counted:
      return "counted, " + std::to_string(line.Minutes) +
             (line.Minutes == 1 ? " minute" : " minutes");
    case DoorFate::NotCounted:
      return "not counted: " + line.Why;
    case DoorFate::Left:
      // Shares the text after the switch.
      break;
  }
  return "not counted: the run did not reach it";
}

}  // namespace

void EndWithSummary(bool scanned) {
  if (scanned) {
    const auto& lines = CallDoorLines();
    const std::size_t count = lines.size();
    platform::ConsoleEndNote("Summary: " + std::to_string(count) +
                             (count == 1 ? " door line" : " door lines") + " in the call, " +
                             std::to_string(DoorsCounted()) + " counted");
    for (const CallDoorLine& line : lines)
      platform::ConsoleEndNote("  " + line.Name + ": " + Outcome(line));
  }
  // Outside the test of `scanned`, so a bulletins-only run still lists its files.
  for (const std::string& name : share::FilesWritten())
    platform::ConsoleEndNote("Written: " + name);
}

}  // namespace korvel::run
