#include "run/run_warning.h"

#include "platform/error_line.h"

namespace korvel::run {

std::string WarningLine(std::string_view what) {
  std::string line = "korvel: warning: ";
  line += what;
  return line;
}

void Warn(std::string_view what) { platform::WriteErrorLine(WarningLine(what)); }

}  // namespace korvel::run
