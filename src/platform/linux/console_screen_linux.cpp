// The console window drawn on a Linux terminal with escape sequences, CP437 shown as UTF-8.
#include <string>

#include "platform/console_screen.h"
#include "platform/cp437.h"
#include "platform/linux/terminal_linux.h"

namespace korvel::platform {
namespace {

// Where the terminal's cursor was last put with an explicit move (0 when not known).
int g_drawnX = 0;
int g_drawnY = 0;
// The terminal's own rows, which may be more than the window keeps.
int g_terminalRows = 25;

// Every drawing operation ends with the terminal's cursor moved to the model's cursor, so a
// glyph that the terminal shows wider or narrower than one cell cannot shift later output.
void MoveTerminalCursor(std::string& out, int column, int row) {
  out += TerminalMoveTo(column, row);
  g_drawnX = column;
  g_drawnY = row;
}

// After the window scrolled in the model: scroll the terminal the same way, with a line
// feed on its bottom row, in the default colours so the new row is blank. A terminal taller
// than the window scrolls only the window's rows.
void DrawScroll(std::string& out, const ConsoleModel& model) {
  out += kTerminalResetColor;
  bool taller = g_terminalRows > model.Height;
  if (taller) out += TerminalScrollRows(1, model.Height);
  out += TerminalMoveTo(1, model.Height);
  out += '\n';
  if (taller) out += kTerminalScrollAllRows;
  ScreenForget();
}

}  // namespace

void ScreenSetUp() { TerminalSetUp(); }

bool ScreenIsShown() { return StdoutIsTerminal(); }

void ScreenSize(int& width, int& height) {
  TerminalWindowSize(width, height);
  g_terminalRows = height;
}

void ScreenClear() {
  TerminalWrite(kTerminalClearScreen);
  g_drawnX = g_drawnY = 1;
}

void ScreenMoveCursor(const ConsoleModel& model) {
  if (g_drawnX == model.CursorX && g_drawnY == model.CursorY) return;
  std::string out;
  MoveTerminalCursor(out, model.CursorX, model.CursorY);
  TerminalWrite(out);
}

void ScreenWrite(ConsoleModel& model, std::string_view text) {
  // Each run of characters on one row is drawn from an explicit position, so the terminal's
  // own wrapping at the last column never comes into play.
  std::string out;
  bool runOpen = false;
  for (char c : text) {
    if (!runOpen) {
      if (g_drawnX != model.CursorX || g_drawnY != model.CursorY)
        out += TerminalMoveTo(model.CursorX, model.CursorY);
      ScreenForget();
      out += TerminalColor(model.Color);
      runOpen = true;
    }
    uint8_t byte = static_cast<uint8_t>(c);
    out += Cp437Glyph(byte);
    CursorStep step = ModelPutChar(model, byte);
    if (step == CursorStep::Scrolled) DrawScroll(out, model);
    if (step != CursorStep::SameRow) runOpen = false;
  }
  MoveTerminalCursor(out, model.CursorX, model.CursorY);
  TerminalWrite(out);
}

void ScreenNewLine(ConsoleModel& model) {
  CursorStep step = ModelNewLine(model);
  std::string out;
  if (step == CursorStep::Scrolled) DrawScroll(out, model);
  MoveTerminalCursor(out, model.CursorX, model.CursorY);
  TerminalWrite(out);
}

void ScreenForget() { g_drawnX = g_drawnY = 0; }

void ScreenWritePlain(std::string_view text) { TerminalWrite(text); }

bool ScreenWritesPlainAtOnce() { return true; }

}  // namespace korvel::platform
