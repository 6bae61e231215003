#include "share/io_result.h"

#include <string>

#include "platform/console.h"
#include "platform/error_line.h"
#include "platform/system_services.h"

namespace korvel::share {

void RuntimeError(uint16_t code) {
  platform::WriteErrorLine("korvel: Runtime error " + std::to_string(code) +
                           ": a checked read failed with DOS error " + std::to_string(code));
  platform::ConsoleWrite("Runtime error " + std::to_string(code));
  platform::ConsoleNewLine();
  platform::Exit(code);
}

}  // namespace korvel::share
