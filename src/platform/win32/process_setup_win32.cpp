#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/process_setup.h"

namespace korvel::platform {
namespace {

bool IsMissing(HANDLE handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }

// Fills a standard handle that the program's starter left out with the null device.
void FillWithNullDevice(DWORD which, FILE* stream, const char* mode) {
  if (!IsMissing(GetStdHandle(which))) return;
  HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (IsMissing(null)) return;
  SetStdHandle(which, null);
  if (std::freopen("NUL", mode, stream) == nullptr) return;
}

// Ctrl-C and Ctrl-Break end the program as Windows' own handler does on Windows, with
// STATUS_CONTROL_C_EXIT, so that no interrupted run reads as a complete one (some hosts' own
// handlers end it with 0). Handlers registered later (the console's colour) run first.
BOOL WINAPI OnControlEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(STATUS_CONTROL_C_EXIT);
  return FALSE;
}

}  // namespace

void ProcessSetUp() {
  // A failure that the host would report with a dialog (a drive not ready, a missing disk)
  // comes back to the program as an error code instead; nothing ever waits for an answer.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);
  FillWithNullDevice(STD_INPUT_HANDLE, stdin, "r");
  FillWithNullDevice(STD_OUTPUT_HANDLE, stdout, "w");
  FillWithNullDevice(STD_ERROR_HANDLE, stderr, "w");
  // Standard output and standard error are text streams: the C library ends each line the
  // program writes with CR LF, so that a report, a help text or an error line redirected to a
  // file or a pipe reads as a Windows text file does (the transcript, written past the C
  // library, ends its lines so itself). A write to a pipe whose reader has gone fails without
  // ending the process here.
  _setmode(_fileno(stdout), _O_TEXT);
  _setmode(_fileno(stderr), _O_TEXT);
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

}  // namespace korvel::platform
