// The Windows console behind the screen (terminal_win32.h). The window is the part of the
// console's buffer that was visible when the program started. The program changes no console
// mode; the colour it leaves for later output is put back at exit and on Ctrl-C, Ctrl-Break and
// the closing of the console.
#include "platform/win32/terminal_win32.h"

#include <windows.h>

#include <cstdlib>

namespace korvel::platform {
namespace {

bool g_setUp = false;
bool g_isConsole = false;
TerminalConsole g_console;

void RestoreAttributes() {
  if (g_isConsole) SetConsoleTextAttribute(g_console.Out, g_console.SavedAttributes);
}

BOOL WINAPI OnControlEvent(DWORD) {
  RestoreAttributes();
  return FALSE;  // the default handler ends the process as it would have
}

bool IsModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// Whether a character device is the null device, which never gives a byte. The device's own
// type says so (the native volume information); a read would take a byte of any other.
bool IsNullDevice(HANDLE handle) {
  struct DeviceInformation {
    ULONG DeviceType;
    ULONG Characteristics;
  };
  struct IoStatus {
    union {
      LONG Status;
      PVOID Pointer;
    };
    ULONG_PTR Information;
  };
  using QueryVolume = LONG(WINAPI*)(HANDLE, IoStatus*, PVOID, ULONG, int);
  constexpr int kFileFsDeviceInformation = 4;
  constexpr ULONG kFileDeviceNull = 0x15;
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  FARPROC proc = ntdll == nullptr ? nullptr : GetProcAddress(ntdll, "NtQueryVolumeInformationFile");
  if (proc == nullptr) return false;
  auto query = reinterpret_cast<QueryVolume>(reinterpret_cast<void (*)()>(proc));
  DeviceInformation info{};
  IoStatus status{};
  return query(handle, &status, &info, sizeof info, kFileFsDeviceInformation) >= 0 &&
         info.DeviceType == kFileDeviceNull;
}

// Sets `atEnd` to whether the file pointer of a disk file stands at (or past) the file's end;
// false when the size or the position cannot be had.
bool DiskFileAtEnd(HANDLE file, bool& atEnd) {
  LARGE_INTEGER size{};
  LARGE_INTEGER position{};
  LARGE_INTEGER zero{};
  if (!GetFileSizeEx(file, &size) || !SetFilePointerEx(file, zero, &position, FILE_CURRENT))
    return false;
  atEnd = position.QuadPart >= size.QuadPart;
  return true;
}

}  // namespace

void TerminalSetUp() {
  if (g_setUp) return;
  g_setUp = true;
  g_console.Out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (g_console.Out == nullptr || g_console.Out == INVALID_HANDLE_VALUE ||
      !GetConsoleScreenBufferInfo(g_console.Out, &info))
    return;
  g_isConsole = true;
  g_console.Window = info.srWindow;
  g_console.SavedAttributes = info.wAttributes;
  g_console.Background = static_cast<WORD>(info.wAttributes & 0xF0);
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  std::atexit(RestoreAttributes);
}

bool StdoutIsTerminal() {
  TerminalSetUp();
  return g_isConsole;
}

void TerminalWindowSize(int& width, int& height) {
  TerminalSetUp();
  width = 80;
  height = 25;
  if (!g_isConsole) return;
  width = g_console.Window.Right - g_console.Window.Left + 1;
  height = g_console.Window.Bottom - g_console.Window.Top + 1;
}

const TerminalConsole& StdoutConsole() { return g_console; }

bool TerminalKeyPending() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) {
    INPUT_RECORD events[64];
    DWORD count = 0;
    if (!PeekConsoleInputW(in, events, 64, &count)) return false;
    for (DWORD i = 0; i < count; ++i) {
      const INPUT_RECORD& e = events[i];
      if (e.EventType == KEY_EVENT && e.Event.KeyEvent.bKeyDown &&
          !IsModifierKey(e.Event.KeyEvent.wVirtualKeyCode))
        return true;
    }
    return false;
  }
  switch (GetFileType(in)) {
    case FILE_TYPE_PIPE: {
      DWORD unread = 0;
      return PeekNamedPipe(in, nullptr, 0, nullptr, &unread, nullptr) && unread > 0;
    }
    case FILE_TYPE_DISK: {
      bool atEnd = true;
      return DiskFileAtEnd(in, atEnd) && !atEnd;
    }
    default:  // the null device, a printer, no file
      return false;
  }
}

bool TerminalInputEnded() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return true;
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) return false;
  switch (GetFileType(in)) {
    case FILE_TYPE_PIPE: {
      // Bytes that the writer left before it went are still to be read, and the peek then
      // succeeds; it fails so only when the pipe is empty as well. A pipe that cannot be
      // peeked at all keeps the wait.
      DWORD unread = 0;
      return !PeekNamedPipe(in, nullptr, 0, nullptr, &unread, nullptr) &&
             GetLastError() == ERROR_BROKEN_PIPE;
    }
    case FILE_TYPE_DISK: {
      bool atEnd = false;
      return DiskFileAtEnd(in, atEnd) && atEnd;
    }
    case FILE_TYPE_CHAR:
      return IsNullDevice(in);
    case FILE_TYPE_UNKNOWN:
      // A handle that names no file is no input; a file of a kind unknown here may give bytes.
      return GetLastError() != NO_ERROR;
    default:
      return false;
  }
}

void TerminalBell() {
  TerminalSetUp();
  if (!g_isConsole) return;
  DWORD written = 0;
  WriteConsoleW(g_console.Out, L"\a", 1, &written, nullptr);
}

}  // namespace korvel::platform
