// The console operations over the window model. The first operation sets the console up:
// on a terminal the window takes the terminal's size and every operation is drawn at once;
// otherwise the window is 80 x 25 and its text is written out by the plain-text dump, before
// an error screen's countdown and at the end of the program (see ModelNextDump for which rows
// each dump writes). The end of the program is one path: Exit calls exit(), and both it and a
// normal return from main run the exit handler registered here, which writes the last dump.
#include "platform/console.h"

#include <cstdlib>
#include <string>

#include "platform/console_model.h"
#include "platform/cp437.h"
#include "platform/terminal_linux.h"

namespace korvel::platform {
namespace {

enum class ConsoleMode {
  NotSetUp,
  Terminal,   // standard output is a terminal: draw every operation
  PlainText,  // standard output is a file or pipe: dump the rows as text
  Model,      // no host behind the window (in-process tests)
};

ConsoleModel g_model;
PlainTextDump g_dump;
ConsoleMode g_mode = ConsoleMode::NotSetUp;
bool g_exitHandlerRegistered = false;
// Where the terminal's cursor was last put with an explicit move (0 when not known).
int g_drawnX = 0;
int g_drawnY = 0;
// The terminal's own rows, which may be more than the window keeps.
int g_terminalRows = 25;

void DumpAtExit() { ConsoleWritePlainText(); }

ConsoleModel& Console() {
  if (g_mode == ConsoleMode::NotSetUp) {
    TerminalSetUp();
    int width = 80;
    int height = 25;
    TerminalWindowSize(width, height);
    g_terminalRows = height;
    ModelReset(g_model, width, height);
    g_dump = PlainTextDump{};
    g_mode = StdoutIsTerminal() ? ConsoleMode::Terminal : ConsoleMode::PlainText;
    if (g_mode == ConsoleMode::PlainText && !g_exitHandlerRegistered) {
      g_exitHandlerRegistered = true;
      std::atexit(DumpAtExit);
    }
  }
  return g_model;
}

bool Drawing() { return g_mode == ConsoleMode::Terminal; }

// Every drawing operation ends with the terminal's cursor moved to the model's cursor, so a
// glyph that the terminal shows wider or narrower than one cell cannot shift later output.
void MoveTerminalCursor(std::string& out, int column, int row) {
  out += TerminalMoveTo(column, row);
  g_drawnX = column;
  g_drawnY = row;
}

void Forget() { g_drawnX = g_drawnY = 0; }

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
  Forget();
}

}  // namespace

void ConsoleClear() {
  ModelClear(Console());
  if (!Drawing()) return;
  TerminalWrite(kTerminalClearScreen);
  g_drawnX = g_drawnY = 1;
}

void ConsoleSetColor(uint8_t color) { ModelSetColor(Console(), color); }

uint8_t ConsoleColor() { return Console().Color; }

void ConsoleGotoXY(int column, int row) {
  ConsoleModel& model = Console();
  if (!ModelGotoXY(model, column, row) || !Drawing()) return;
  if (g_drawnX == model.CursorX && g_drawnY == model.CursorY) return;
  std::string out;
  MoveTerminalCursor(out, model.CursorX, model.CursorY);
  TerminalWrite(out);
}

int ConsoleWhereX() { return Console().CursorX; }

int ConsoleWhereY() { return Console().CursorY; }

void ConsoleWrite(std::string_view text) {
  ConsoleModel& model = Console();
  if (!Drawing()) {
    for (char c : text) ModelPutChar(model, static_cast<uint8_t>(c));
    return;
  }
  // Each run of characters on one row is drawn from an explicit position, so the terminal's
  // own wrapping at the last column never comes into play.
  std::string out;
  bool runOpen = false;
  for (char c : text) {
    if (!runOpen) {
      if (g_drawnX != model.CursorX || g_drawnY != model.CursorY)
        out += TerminalMoveTo(model.CursorX, model.CursorY);
      Forget();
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

void ConsoleNewLine() {
  ConsoleModel& model = Console();
  CursorStep step = ModelNewLine(model);
  if (!Drawing()) return;
  std::string out;
  if (step == CursorStep::Scrolled) DrawScroll(out, model);
  MoveTerminalCursor(out, model.CursorX, model.CursorY);
  TerminalWrite(out);
}

int ConsoleWindowLeft() {
  Console();
  return 1;
}

int ConsoleWindowRight() { return Console().Width; }

int ConsoleWidth() { return Console().Width; }

int ConsoleHeight() { return Console().Height; }

ConsoleCell ConsoleCellAt(int column, int row) { return ModelCellAt(Console(), column, row); }

void ConsoleWritePlainText() {
  if (g_mode != ConsoleMode::PlainText) return;
  std::string text = ModelNextDump(g_model, g_dump);
  if (!text.empty()) TerminalWrite(text);
}

void ConsoleResetForTest(int width, int height) {
  Forget();
  ModelReset(g_model, width, height);
  g_dump = PlainTextDump{};
  g_mode = ConsoleMode::Model;
}

void ConsoleResetToHost() {
  Forget();
  g_mode = ConsoleMode::NotSetUp;
  g_dump = PlainTextDump{};
}

}  // namespace korvel::platform
