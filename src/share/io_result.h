// The program-wide I/O result: every file operation leaves 0 or a DOS error code (150 plus the
// critical-error code for a critical error). A result stays pending until it is read; reading
// clears it. While one is pending, text writes do nothing and line reads give empty text.
#pragma once
#include <cstdint>

namespace korvel::share {

// The runtime's own I/O error codes, beside DOS's.
constexpr uint16_t kDiskReadError = 100;   // a read brought fewer bytes than a record
constexpr uint16_t kDiskWriteError = 101;  // DOS stored fewer bytes than it was handed
constexpr uint16_t kFileNotOpen = 103;
constexpr uint16_t kFileNotOpenForInput = 104;
constexpr uint16_t kFileNotOpenForOutput = 105;

namespace detail {
// The pending result itself, 0 when none. Only the functions below touch it; it is here so
// that the checks made for every line read cost no call.
inline uint16_t g_ioResult = 0;
}  // namespace detail

[[noreturn]] void RuntimeError(uint16_t code);

// Reads the pending result and clears it.
inline uint16_t IoResult() {
  const uint16_t code = detail::g_ioResult;
  detail::g_ioResult = 0;
  return code;
}

// True while a failure is pending.
inline bool IoPending() { return detail::g_ioResult != 0; }

// Records a failure; 0 records nothing. A later failure replaces an earlier one.
inline void SetIoResult(uint16_t code) {
  if (code != 0) detail::g_ioResult = code;
}

// Checked I/O: when a failure is pending, ends the program with "Runtime error " and the
// number, and the number as exit code.
inline void CheckIo() {
  if (detail::g_ioResult != 0) RuntimeError(IoResult());
}

}  // namespace korvel::share
