// The console window drawn with the Windows console API: characters and their colours are
// put into the console's cells (CP437 shown as the glyphs it stands for), the cursor moved
// with SetConsoleCursorPosition, a scroll of the window with ScrollConsoleScreenBuffer. The
// console and its window are those that terminal_win32.h found.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/console_screen.h"
#include "platform/cp437.h"
#include "platform/win32/terminal_win32.h"

namespace korvel::platform {
namespace {

COORD At(int column, int row) {
  const TerminalConsole& console = StdoutConsole();
  return COORD{static_cast<SHORT>(console.Window.Left + column - 1),
               static_cast<SHORT>(console.Window.Top + row - 1)};
}

void PlaceCursor(const ConsoleModel& model) {
  const TerminalConsole& console = StdoutConsole();
  SetConsoleCursorPosition(console.Out, At(model.CursorX, model.CursorY));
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
  const TerminalConsole& console = StdoutConsole();
  if (run.empty()) return;
  DWORD written = 0;
  COORD at = At(column, row);
  WriteConsoleOutputCharacterW(console.Out, run.data(), static_cast<DWORD>(run.size()), at,
                               &written);
  FillConsoleOutputAttribute(console.Out, static_cast<WORD>(console.Background | (color & 0x0F)),
                             static_cast<DWORD>(run.size()), at, &written);
}

// The window's rows scroll up one; the new bottom row is blank in the console's own colours.
void DrawScroll(const ConsoleModel& model) {
  const TerminalConsole& console = StdoutConsole();
  SMALL_RECT rows{console.Window.Left, static_cast<SHORT>(console.Window.Top + 1),
                  static_cast<SHORT>(console.Window.Left + model.Width - 1),
                  static_cast<SHORT>(console.Window.Top + model.Height - 1)};
  SMALL_RECT clip{console.Window.Left, console.Window.Top, rows.Right, rows.Bottom};
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = console.SavedAttributes;
  if (model.Height > 1) {
    ScrollConsoleScreenBufferW(console.Out, &rows, &clip, At(1, 1), &blank);
  } else {
    DWORD written = 0;
    FillConsoleOutputCharacterW(console.Out, L' ', static_cast<DWORD>(model.Width), At(1, 1),
                                &written);
    FillConsoleOutputAttribute(console.Out, console.SavedAttributes,
                               static_cast<DWORD>(model.Width), At(1, 1), &written);
  }
}

}  // namespace

void ScreenSetUp() { TerminalSetUp(); }

bool ScreenIsShown() { return StdoutIsTerminal(); }

void ScreenSize(int& width, int& height) { TerminalWindowSize(width, height); }

void ScreenClear() {
  const TerminalConsole& console = StdoutConsole();
  DWORD written = 0;
  DWORD width = static_cast<DWORD>(console.Window.Right - console.Window.Left + 1);
  for (SHORT row = console.Window.Top; row <= console.Window.Bottom; ++row) {
    COORD at{console.Window.Left, row};
    FillConsoleOutputCharacterW(console.Out, L' ', width, at, &written);
    FillConsoleOutputAttribute(console.Out, console.SavedAttributes, width, at, &written);
  }
  SetConsoleCursorPosition(console.Out, At(1, 1));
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
}  // namespace korvel::platform
