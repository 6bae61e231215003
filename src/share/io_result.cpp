#include "share/io_result.h"

#include <string>

#include "platform/console.h"
#include "platform/error_line.h"
#include "platform/file_failure.h"
#include "platform/system_services.h"

namespace korvel::share {

void RuntimeError(uint16_t code) {
  // The file the read was of, as the host last named a failure; none before any failure.
  const platform::FileFailure failure = platform::LastFileFailure();
  std::string line = "korvel: Runtime error " + std::to_string(code) +
                     ": a checked read failed with DOS error " + std::to_string(code);
  if (!failure.HostPath.empty()) line += ": " + failure.HostPath + ": " + failure.Reason;
  platform::WriteErrorLine(line);
  platform::ConsoleWrite("Runtime error " + std::to_string(code));
  platform::ConsoleNewLine();
  platform::Exit(code);
}

}  // namespace korvel::share
