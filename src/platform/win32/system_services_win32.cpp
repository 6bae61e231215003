// The host's date, time, waits, speaker, key tests, SHARE answer and program end on Windows.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/busy_wait.h"
#include "platform/system_services.h"
#include "platform/win32/terminal_win32.h"

namespace korvel::platform {
namespace {

DosDate HostGetDate() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return DosDate{local.wYear, local.wMonth, local.wDay, local.wDayOfWeek};
}

DosTime HostGetTime() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  DosTime time{};
  time.Hour = static_cast<uint8_t>(local.wHour);
  time.Minute = static_cast<uint8_t>(local.wMinute);
  time.Second = static_cast<uint8_t>(local.wSecond > 59 ? 59 : local.wSecond);
  time.Hundredths = static_cast<uint8_t>(local.wMilliseconds / 10);
  return time;
}

void HostDelay(uint32_t milliseconds) { Sleep(milliseconds); }

// The speaker is the console's bell: one ring when a tone starts, nothing to stop.
void HostSound(uint16_t) { TerminalBell(); }

void HostNoSound() {}

bool HostKeyPressed() { return TerminalKeyPending(); }

bool HostKeyInputEnded() { return TerminalInputEnded(); }

// Windows enforces the sharing modes and region locks itself: SHARE counts as loaded.
bool HostShareCheck(uint8_t& status) {
  status = 0xFF;
  return true;
}

// exit() runs the exit handlers, which put the console's colour back and write the last line
// of the console's transcript, and flushes standard output.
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
