/*
 * The message goes out before platform::Exit, which must not return, since RuntimeError is
 * declared noreturn.
 */
#include "share/io_result.h"

#include <string>

#include "platform/console.h"
#include "platform/system_services.h"

namespace korvel::share {

void RuntimeError(uint16_t code) {
  platform::ConsoleWrite("Runtime error " + std::to_string(code));
  platform::ConsoleNewLine();
  platform::Exit(code);
}

}  // namespace korvel::share
