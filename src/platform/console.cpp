// The console operations over the window model. The first operation sets the console up:
// on a screen (a terminal, a console window) the window takes the screen's size and every
// operation is drawn at once; otherwise the window is 80 x 25 and the texts go out as the
// lines of a transcript (console_transcript.h), each as soon as it is finished. The end of the
// program is one path: Exit calls exit(), and both it and a normal return from main run the
// exit handler registered here, which writes the last line.
#include "platform/console.h"

#include <cstdlib>
#include <string>

#include "platform/console_model.h"
#include "platform/console_screen.h"
#include "platform/console_transcript.h"
#include "platform/cp437.h"

namespace korvel::platform {
namespace {

enum class ConsoleMode {
  NotSetUp,
  Screen,     // standard output is a screen: draw every operation
  PlainText,  // standard output is a file or pipe: write the transcript
  Model,      // no host behind the window (in-process tests)
};

ConsoleModel g_model;
ConsoleTranscript g_transcript;
ConsoleMode g_mode = ConsoleMode::NotSetUp;
bool g_exitHandlerRegistered = false;

// The finished lines go out as they are finished where the host writes a redirected output
// at once; elsewhere they wait for the countdown's or the end's flush. `flush`: write them now.
void WriteFinishedLines(bool flush = true) {
  if (!flush && !ScreenWritesPlainAtOnce()) return;
  std::string text;
  for (const std::string& line : TakeTranscriptLines(g_transcript)) {
    text += Cp437ToUtf8(line);
    text += '\n';
  }
  if (!text.empty()) ScreenWritePlain(text);
}

void FinishAtExit() {
  if (g_mode != ConsoleMode::PlainText) return;
  TranscriptFinish(g_transcript);
  WriteFinishedLines();
}

ConsoleModel& Console() {
  if (g_mode == ConsoleMode::NotSetUp) {
    ScreenSetUp();
    int width = 80;
    int height = 25;
    ScreenSize(width, height);
    ModelReset(g_model, width, height);
    g_transcript = ConsoleTranscript{};
    g_mode = ScreenIsShown() ? ConsoleMode::Screen : ConsoleMode::PlainText;
    if (g_mode == ConsoleMode::PlainText && !g_exitHandlerRegistered) {
      g_exitHandlerRegistered = true;
      std::atexit(FinishAtExit);
    }
  }
  return g_model;
}

bool Drawing() { return g_mode == ConsoleMode::Screen; }

bool Transcribing() { return g_mode == ConsoleMode::PlainText; }

}  // namespace

void ConsoleClear() {
  ModelClear(Console());
  if (Drawing()) ScreenClear();
  if (Transcribing()) {
    TranscriptClear(g_transcript);
    WriteFinishedLines(false);
  }
}

void ConsoleSetColor(uint8_t color) { ModelSetColor(Console(), color); }

uint8_t ConsoleColor() { return Console().Color; }

void ConsoleGotoXY(int column, int row) {
  ConsoleModel& model = Console();
  if (ModelGotoXY(model, column, row) && Drawing()) ScreenMoveCursor(model);
}

int ConsoleWhereX() { return Console().CursorX; }

int ConsoleWhereY() { return Console().CursorY; }

void ConsoleWrite(std::string_view text) {
  ConsoleModel& model = Console();
  if (Drawing()) {
    ScreenWrite(model, text);
  } else if (Transcribing()) {
    TranscriptWrite(g_transcript, model, text);
    WriteFinishedLines(false);
  } else {
    for (char c : text) ModelPutChar(model, static_cast<uint8_t>(c));
  }
}

void ConsoleNewLine() {
  ConsoleModel& model = Console();
  if (Drawing()) {
    ScreenNewLine(model);
  } else if (Transcribing()) {
    TranscriptNewLine(g_transcript, model);
  } else {
    ModelNewLine(model);
  }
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
  if (!Transcribing()) return;
  TranscriptHold(g_transcript);
  WriteFinishedLines();
}

void ConsoleNote(std::string_view text) {
  Console();
  if (!Transcribing()) return;
  TranscriptNote(g_transcript, text);
  WriteFinishedLines(false);
}

void ConsoleEndNote(std::string_view text) {
  Console();
  if (Transcribing()) TranscriptEndNote(g_transcript, text);
}

void ConsoleResetForTest(int width, int height) {
  ScreenForget();
  ModelReset(g_model, width, height);
  g_transcript = ConsoleTranscript{};
  g_mode = ConsoleMode::Model;
}

}  // namespace korvel::platform
