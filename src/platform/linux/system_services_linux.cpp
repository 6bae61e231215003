// The host's date, time, waits, speaker, key tests, SHARE answer and program end on Linux.
#include <errno.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/busy_wait.h"
#include "platform/linux/terminal_linux.h"
#include "platform/system_services.h"

namespace korvel::platform {
namespace {

struct tm LocalNow(long* nanoseconds) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  if (nanoseconds) *nanoseconds = now.tv_nsec;
  return local;
}

DosDate HostGetDate() {
  struct tm local = LocalNow(nullptr);
  DosDate date{};
  date.Year = static_cast<uint16_t>(local.tm_year + 1900);
  date.Month = static_cast<uint16_t>(local.tm_mon + 1);
  date.Day = static_cast<uint16_t>(local.tm_mday);
  date.DayOfWeek = static_cast<uint16_t>(local.tm_wday);
  return date;
}

DosTime HostGetTime() {
  long nanoseconds = 0;
  struct tm local = LocalNow(&nanoseconds);
  DosTime time{};
  time.Hour = static_cast<uint8_t>(local.tm_hour);
  time.Minute = static_cast<uint8_t>(local.tm_min);
  // A leap second reads as second 59, as DOS never shows 60.
  time.Second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time.Hundredths = static_cast<uint8_t>(nanoseconds / 10000000);
  return time;
}

void HostDelay(uint32_t milliseconds) {
  struct timespec left {};
  left.tv_sec = static_cast<time_t>(milliseconds / 1000);
  left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// The speaker is the terminal's bell: one ring when a tone starts, nothing to stop.
void HostSound(uint16_t) { TerminalBell(); }

void HostNoSound() {}

bool HostKeyPressed() { return TerminalKeyPending(); }

bool HostKeyInputEnded() { return TerminalInputEnded(); }

// This host has no SHARE to ask: the program keeps the sharing modes and region locks itself,
// so the check answers as DOS does with SHARE loaded.
bool HostShareCheck(uint8_t& status) {
  status = 0xFF;
  return true;
}

// exit() runs the exit handlers, which restore the terminal and write the last line of the
// console's transcript, and flushes standard output.
[[noreturn]] void HostExit(int code) {
  std::fflush(stdout);
  std::exit(code);
}

constexpr SystemServices kHostServices = {
    HostGetDate,     HostGetTime,       HostDelay,      HostSound,         HostNoSound,
    HostKeyPressed,  HostKeyInputEnded, HostShareCheck, HostWaitForRegion, HostWaitForSharedRegion,
    HostWaitForOpen, HostExit,
};

}  // namespace

const SystemServices& HostServices() { return kHostServices; }

}  // namespace korvel::platform
