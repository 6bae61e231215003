// The console window drawn with the Windows console API: characters and their colours are
// put into the console's cells (CP437 shown as the glyphs it stands for), the cursor moved
// with SetConsoleCursorPosition, a scroll of the window with ScrollConsoleScreenBuffer. The
// window is the part of the console's buffer that was visible when the program started.
// The program changes no console mode; the colour it leaves for later output is put back at
// exit and on Ctrl-C, Ctrl-Break and the closing of the console.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console_screen.h"
#include "platform/cp437.h"
#include "platform/win32/console_win32.h"

namespace korvel::platform {
namespace {

bool g_setUp = false;
bool g_isConsole = false;
HANDLE g_out = INVALID_HANDLE_VALUE;
SMALL_RECT g_window{0, 0, 79, 24};
WORD g_savedAttributes = 7;
// Only the foreground colour changes; the background stays what the console had.
WORD g_background = 0;

void RestoreAttributes() {
  if (g_isConsole) SetConsoleTextAttribute(g_out, g_savedAttributes);
}

BOOL WINAPI OnControlEvent(DWORD) {
  RestoreAttributes();
  return FALSE;  // the default handler ends the process as it would have
}

COORD At(int column, int row) {
  return COORD{static_cast<SHORT>(g_window.Left + column - 1),
               static_cast<SHORT>(g_window.Top + row - 1)};
}

void PlaceCursor(const ConsoleModel& model) {
  SetConsoleCursorPosition(g_out, At(model.CursorX, model.CursorY));
}

// The UTF-16 glyph of a CP437 byte as the console shows it.
wchar_t Glyph(uint8_t byte) {
  std::string_view utf8 = Cp437Glyph(byte);
  wchar_t wide[2] = {L' ', 0};
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide, 2);
  return wide[0];
}

// Draws a run of cells on one row, from `column`, in `color`.
void DrawRun(const std::wstring& run, int column, int row, uint8_t color) {
  if (run.empty()) return;
  DWORD written = 0;
  COORD at = At(column, row);
  WriteConsoleOutputCharacterW(g_out, run.data(), static_cast<DWORD>(run.size()), at, &written);
  FillConsoleOutputAttribute(g_out, static_cast<WORD>(g_background | (color & 0x0F)),
                             static_cast<DWORD>(run.size()), at, &written);
}

// The window's rows scroll up one; the new bottom row is blank in the console's own colours.
void DrawScroll(const ConsoleModel& model) {
  SMALL_RECT rows{g_window.Left, static_cast<SHORT>(g_window.Top + 1),
                  static_cast<SHORT>(g_window.Left + model.Width - 1),
                  static_cast<SHORT>(g_window.Top + model.Height - 1)};
  SMALL_RECT clip{g_window.Left, g_window.Top, rows.Right, rows.Bottom};
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = g_savedAttributes;
  if (model.Height > 1) {
    ScrollConsoleScreenBufferW(g_out, &rows, &clip, At(1, 1), &blank);
  } else {
    DWORD written = 0;
    FillConsoleOutputCharacterW(g_out, L' ', static_cast<DWORD>(model.Width), At(1, 1), &written);
    FillConsoleOutputAttribute(g_out, g_savedAttributes, static_cast<DWORD>(model.Width), At(1, 1),
                               &written);
  }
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

void ScreenSetUp() {
  if (g_setUp) return;
  g_setUp = true;
  g_out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (g_out == nullptr || g_out == INVALID_HANDLE_VALUE ||
      !GetConsoleScreenBufferInfo(g_out, &info))
    return;
  g_isConsole = true;
  g_window = info.srWindow;
  g_savedAttributes = info.wAttributes;
  g_background = static_cast<WORD>(info.wAttributes & 0xF0);
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  std::atexit(RestoreAttributes);
}

bool ScreenIsShown() {
  ScreenSetUp();
  return g_isConsole;
}

void ScreenSize(int& width, int& height) {
  ScreenSetUp();
  width = 80;
  height = 25;
  if (!g_isConsole) return;
  width = g_window.Right - g_window.Left + 1;
  height = g_window.Bottom - g_window.Top + 1;
}

void ScreenClear() {
  DWORD written = 0;
  DWORD width = static_cast<DWORD>(g_window.Right - g_window.Left + 1);
  for (SHORT row = g_window.Top; row <= g_window.Bottom; ++row) {
    COORD at{g_window.Left, row};
    FillConsoleOutputCharacterW(g_out, L' ', width, at, &written);
    FillConsoleOutputAttribute(g_out, g_savedAttributes, width, at, &written);
  }
  SetConsoleCursorPosition(g_out, At(1, 1));
}

void ScreenMoveCursor(const ConsoleModel& model) { PlaceCursor(model); }

void ScreenWrite(ConsoleModel& model, std::string_view text) {
  std::wstring run;
  int runColumn = model.CursorX;
  int runRow = model.CursorY;
  uint8_t runColor = model.Color;
  for (char c : text) {
    if (run.empty()) {
      runColumn = model.CursorX;
      runRow = model.CursorY;
      runColor = model.Color;
    }
    uint8_t byte = static_cast<uint8_t>(c);
    run += Glyph(byte);
    CursorStep step = ModelPutChar(model, byte);
    if (step == CursorStep::SameRow) continue;
    DrawRun(run, runColumn, runRow, runColor);
    run.clear();
    if (step == CursorStep::Scrolled) DrawScroll(model);
  }
  DrawRun(run, runColumn, runRow, runColor);
  PlaceCursor(model);
}

void ScreenNewLine(ConsoleModel& model) {
  if (ModelNewLine(model) == CursorStep::Scrolled) DrawScroll(model);
  PlaceCursor(model);
}

void ScreenForget() {}

bool ScreenWritesPlainAtOnce() { return false; }

void ScreenWritePlain(std::string_view text) {
  std::fflush(stdout);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  // The lines end with CR LF, as a Windows text file's lines do.
  std::string lines;
  lines.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  std::string_view rest = lines;
  while (!rest.empty()) {
    DWORD written = 0;
    if (!WriteFile(out, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
        written == 0)
      return;
    rest.remove_prefix(written);
  }
}

bool ConsoleKeyPending() {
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

bool ConsoleInputEnded() {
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

void ConsoleBell() {
  ScreenSetUp();
  if (!g_isConsole) return;
  DWORD written = 0;
  WriteConsoleW(g_out, L"\a", 1, &written, nullptr);
}

}  // namespace korvel::platform
