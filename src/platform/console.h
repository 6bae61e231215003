// The text console: a window of cells with a cursor and a text colour. Columns and rows count
// from 1. On a screen (a terminal, a console window) every operation is drawn at once, CP437
// shown as the glyphs it stands for; otherwise (a file or a pipe) the texts are written as the
// lines of a transcript, in the order they are written, as UTF-8 with no escape sequences
// (console_transcript.h).
#pragma once
#include <cstdint>
#include <string_view>

namespace korvel::platform {

// Text colours, as 16-colour attribute numbers.
constexpr uint8_t kBlue = 1;
constexpr uint8_t kCyan = 3;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kLightMagenta = 13;
constexpr uint8_t kYellow = 14;
constexpr uint8_t kWhite = 15;

struct ConsoleCell {
  uint8_t Char;   // CP437
  uint8_t Color;  // 16-colour text attribute, foreground only
};

// Clear the window and put the cursor at the top left.
void ConsoleClear();
void ConsoleSetColor(uint8_t color);
uint8_t ConsoleColor();
// Move the cursor; a position outside the window is ignored.
void ConsoleGotoXY(int column, int row);
int ConsoleWhereX();
int ConsoleWhereY();
// Write CP437 text at the cursor, wrapping at the right edge and scrolling at the bottom.
void ConsoleWrite(std::string_view text);
// Column 1 of the next row (scrolling at the bottom); erases nothing.
void ConsoleNewLine();
// The window's left and right screen columns, and its size.
int ConsoleWindowLeft();
int ConsoleWindowRight();
int ConsoleWidth();
int ConsoleHeight();
// What a cell of the window holds.
ConsoleCell ConsoleCellAt(int column, int row);

// The window is complete and now waits (an error screen's countdown). When standard output is
// not a screen, the transcript's last line is written at once, and what is written until the
// next clear only redraws the window in place, so it is left out of the transcript. Does
// nothing on a screen.
void ConsoleWritePlainText();

// A line for the transcript alone (console_transcript.h TranscriptNote and TranscriptEndNote):
// what a reader of a scheduler's log needs and the window never shows. ConsoleNote goes out
// now, ConsoleEndNote after the transcript's last line at the end of the program. Nothing is
// drawn on a screen.
void ConsoleNote(std::string_view text);
void ConsoleEndNote(std::string_view text);
// Resets the model to an empty window of the given size with no screen behind it, so tests
// can read back what the program showed.
void ConsoleResetForTest(int width = 80, int height = 25);

}  // namespace korvel::platform
