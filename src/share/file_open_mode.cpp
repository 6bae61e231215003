/*
 * Keeps one mode byte for the whole program; callers change it through the reference.
 */
#include "share/file_open_mode.h"

#include "platform/dos_files.h"

namespace korvel::share {

uint8_t& FileOpenMode() {
  static uint8_t mode = platform::kAccessReadWrite | platform::kShareCompatibility;
  return mode;
}

}  // namespace korvel::share
