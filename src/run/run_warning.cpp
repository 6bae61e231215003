/*
 * Words warnings and writes them to standard error; control then returns to the caller.
 * WarnOfDoorLine takes the log's name from the shared state, so CallerLogPath must be set before
 * it is called.
 */
#include "run/run_warning.h"

#include <functional>
#include <set>

#include "platform/dos_name.h"
#include "platform/error_line.h"
#include "platform/file_failure.h"
#include "run/run_state.h"

namespace korvel::run {

std::string WarningLine(std::string_view what) {
  std::string line = "korvel: warning: ";
  line += what;
  return line;
}

void Warn(std::string_view what) { platform::WriteErrorLine(WarningLine(what)); }

void WarnOnce(std::string_view what) {
  // Lives until the process ends, as it is never deleted. The transparent std::less<> lets
  // `contains` compare a string_view without building a string.
  static auto* said = new std::set<std::string, std::less<>>();
  if (said->contains(what)) return;
  said->emplace(what);
  Warn(what);
}

std::string WarningPath(std::string_view dosName) {
  return platform::FullPath(platform::HostPath(dosName));
}

void WarnOfDoorLine(int callLine, std::string_view doorText, bool counted, std::string_view why) {
  const std::string log = WarningPath(State().CallerLogPath);
  Warn(log + ": line " + std::to_string(callLine) + " of the latest call: \"" +
       std::string(doorText) + "\" " + (counted ? "counted" : "not counted") + ": " +
       std::string(why));
}

}  // namespace korvel::run
