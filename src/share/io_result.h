// The program-wide I/O result: every file operation leaves 0 or a DOS error code (150 plus the
// critical-error code for a critical error). A result stays pending until it is read; reading
// clears it. While one is pending, text writes do nothing and line reads give empty text.
#pragma once
#include <cstdint>

namespace korvel::share {

// The runtime's own I/O error codes, beside DOS's.
constexpr uint16_t kDiskReadError = 100;     // a read brought fewer bytes than a record
constexpr uint16_t kDiskWriteError = 101;    // DOS stored fewer bytes than it was handed
constexpr uint16_t kFileNotOpen = 103;
constexpr uint16_t kFileNotOpenForInput = 104;
constexpr uint16_t kFileNotOpenForOutput = 105;

// Reads the pending result and clears it.
uint16_t IoResult();
// True while a failure is pending.
bool IoPending();
// Records a failure; 0 records nothing. A later failure replaces an earlier one.
void SetIoResult(uint16_t code);

// Checked I/O: when a failure is pending, ends the program with "Runtime error " and the
// number, and the number as exit code.
void CheckIo();
[[noreturn]] void RuntimeError(uint16_t code);

}  // namespace korvel::share
