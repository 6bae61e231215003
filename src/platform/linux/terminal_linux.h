// The Linux terminal behind the console: standard output's window size and escape sequences,
// standard input's mode for the key test, and putting both back when the program ends.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::platform {

// Once per process: when standard input is the foreground terminal, switches it to
// non-canonical input without echo (so a key press is pending without Enter); installs the
// handlers that restore the terminal at exit and on every signal that ends the program and can be
// caught.
void TerminalSetUp();
// Puts back the input mode and, when escape sequences were written, the default colours.
// Safe to call more than once and from a signal handler.
void TerminalRestore();

bool StdoutIsTerminal();
// Columns and rows of standard output's terminal; 80 x 25 when there is none.
void TerminalWindowSize(int& width, int& height);
// Writes bytes to standard output as they stand (after flushing what stdio holds).
void TerminalWrite(std::string_view bytes);
// True when a key press is waiting on a terminal, or unread bytes wait on standard input
// when it is not a terminal. Reads nothing.
bool TerminalKeyPending();
// True when standard input is no terminal and is at its end, so that no key can ever come:
// the null device, a pipe or socket whose writer has gone with nothing left in it, a file
// read to its end, or no standard input at all. A pipe that stays open keeps waiting, and so
// does any other device. Reads nothing.
bool TerminalInputEnded();
// The terminal bell, when standard output is a terminal.
void TerminalBell();

// Escape sequences.
std::string TerminalMoveTo(int column, int row);
std::string TerminalColor(uint8_t color);  // 16-colour text attribute, foreground
// The rows from `top` to `bottom` scroll on their own; kTerminalScrollAllRows undoes it.
std::string TerminalScrollRows(int top, int bottom);
inline constexpr std::string_view kTerminalScrollAllRows = "\x1b[r";
inline constexpr std::string_view kTerminalResetColor = "\x1b[0m";
inline constexpr std::string_view kTerminalClearScreen = "\x1b[0m\x1b[2J\x1b[H";

}  // namespace korvel::platform
