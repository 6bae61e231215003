// Date, time, waits (plain, and the retry waits on a busy region or file), the speaker, the
// key tests, the SHARE installation check and the end of the program. Each call goes through a
// replaceable table, so an in-process test can run a minute of countdown or retries in no
// time; the program itself never changes the table.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace korvel::platform {

struct DosDate {
  uint16_t Year;
  uint16_t Month;      // 1 to 12
  uint16_t Day;        // 1 to 31
  uint16_t DayOfWeek;  // 0 = Sunday
};

struct DosTime {
  uint8_t Hour;
  uint8_t Minute;
  uint8_t Second;
  uint8_t Hundredths;
};

struct SystemServices {
  DosDate (*GetDate)();
  DosTime (*GetTime)();
  void (*Delay)(uint32_t milliseconds);
  void (*Sound)(uint16_t hertz);
  void (*NoSound)();
  bool (*KeyPressed)();
  // True when no key can ever come: standard input is no terminal or console and is at its
  // end (the null device, a pipe whose writer has gone, a file read to its end, none at all),
  // as in a run that a scheduler starts with nobody at the screen. Reads nothing.
  bool (*KeyInputEnded)();
  // The multiplex SHARE check (1000h): false when the service reports an error, otherwise
  // true with the status byte in `status` (FFh when SHARE is installed).
  bool (*ShareCheck)(uint8_t& status);
  // The wait after a busy lock or open, at most `milliseconds`, ending as soon as what was
  // busy is free (busy_wait.h says what the host's forms do).
  void (*WaitForRegion)(uint16_t handle, uint32_t offset, uint32_t length, uint32_t milliseconds);
  // The same before another attempt at a shared lock of the region.
  void (*WaitForSharedRegion)(uint16_t handle, uint32_t offset, uint32_t length,
                              uint32_t milliseconds);
  void (*WaitForOpen)(std::string_view dosName, uint8_t openMode, bool create,
                      uint32_t milliseconds);
  // Ends the program with the exit code. Never returns (a pointer cannot carry [[noreturn]]
  // for every compiler, so Exit below holds the promise).
  void (*Exit)(int code);
};

// The host's own services.
const SystemServices& HostServices();

// The table in force; tests may assign to it and restore HostServices() afterwards.
SystemServices& Services();

inline DosDate GetDate() { return Services().GetDate(); }
inline DosTime GetTime() { return Services().GetTime(); }
inline void Delay(uint32_t milliseconds) { Services().Delay(milliseconds); }
inline void Sound(uint16_t hertz) { Services().Sound(hertz); }
inline void NoSound() { Services().NoSound(); }
inline void WaitForRegion(uint16_t handle, uint32_t offset, uint32_t length,
                          uint32_t milliseconds) {
  Services().WaitForRegion(handle, offset, length, milliseconds);
}
inline void WaitForSharedRegion(uint16_t handle, uint32_t offset, uint32_t length,
                                uint32_t milliseconds) {
  Services().WaitForSharedRegion(handle, offset, length, milliseconds);
}
inline void WaitForOpen(std::string_view dosName, uint8_t openMode, bool create,
                        uint32_t milliseconds) {
  Services().WaitForOpen(dosName, openMode, create, milliseconds);
}
inline bool KeyPressed() { return Services().KeyPressed(); }
inline bool KeyInputEnded() { return Services().KeyInputEnded(); }
[[noreturn]] inline void Exit(int code) {
  Services().Exit(code);
  std::abort();  // only a replacement that breaks its promise gets here
}

}  // namespace korvel::platform
