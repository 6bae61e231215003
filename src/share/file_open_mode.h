// The program-wide DOS open-mode byte with which a shared text file opens for reading and
// every existing record file opens. 2 (read and write, compatibility) at start.
#pragma once
#include <cstdint>

namespace korvel::share {

uint8_t& FileOpenMode();

}  // namespace korvel::share
