// The host's screen behind the console window: a terminal, a console window, or nothing (a
// file or pipe). The console operations (console.cpp) keep the window model; these functions
// set the screen up and draw on it what the model does.
#pragma once
#include <string_view>

#include "platform/console_model.h"

namespace korvel::platform {

// Once per process, before anything is drawn: whatever the host needs for the key test, and
// the handlers that give the screen and the input back however the program ends.
void ScreenSetUp();
// True when standard output is a screen that the operations draw on.
bool ScreenIsShown();
// The screen's columns and rows; 80 x 25 when there is none.
void ScreenSize(int& width, int& height);

// Drawing, only while ScreenIsShown(). Clear the screen and home the cursor.
void ScreenClear();
// Put the screen's cursor where the model's cursor is.
void ScreenMoveCursor(const ConsoleModel& model);
// Put the CP437 text into the model at its cursor (ModelPutChar) and draw it the same way.
void ScreenWrite(ConsoleModel& model, std::string_view text);
// A line end in the model (ModelNewLine), drawn the same way.
void ScreenNewLine(ConsoleModel& model);
// Forget where the screen's cursor was left, so the next drawing positions it afresh.
void ScreenForget();

// Writes UTF-8 text to standard output (after what stdio holds), each LF as the host's line end
// (CR LF on Windows): the transcript's lines when standard output is not a screen.
void ScreenWritePlain(std::string_view text);
// Whether the transcript's lines go out as each is finished (Linux), or wait for the
// countdown's and the end's flush (Windows: a program started under wine with its standard
// streams closed has wine's own descriptors behind its standard handles, and a write to them
// before the end would cut the run short; the order of the lines is the same either way).
bool ScreenWritesPlainAtOnce();

}  // namespace korvel::platform
