#include "share/io_result.h"

#include <string>

#include "platform/console.h"
#include "platform/system_services.h"

namespace korvel::share {
namespace {

uint16_t g_ioResult = 0;

}  // namespace

uint16_t IoResult() {
  uint16_t code = g_ioResult;
  g_ioResult = 0;
  return code;
}

bool IoPending() { return g_ioResult != 0; }

void SetIoResult(uint16_t code) {
  if (code != 0) g_ioResult = code;
}

void CheckIo() {
  if (g_ioResult != 0) RuntimeError(IoResult());
}

void RuntimeError(uint16_t code) {
  platform::ConsoleWrite("Runtime error " + std::to_string(code));
  platform::ConsoleNewLine();
  platform::Exit(code);
}

}  // namespace korvel::share
