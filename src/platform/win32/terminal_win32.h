// The Windows console behind the screen: standard output's console window and the colours it
// had, putting them back when the program ends, and for the host's other services the key
// test on standard input and the bell.
#pragma once
#include <windows.h>

namespace korvel::platform {

// Standard output's console as the program found it.
struct TerminalConsole {
  HANDLE Out = INVALID_HANDLE_VALUE;
  // The part of the console's buffer that was visible when the program started.
  SMALL_RECT Window{0, 0, 79, 24};
  WORD SavedAttributes = 7;
  // Only the foreground colour changes; the background stays what the console had.
  WORD Background = 0;
};

// Once per process: when standard output is a console, takes its window and colours, and
// installs the handlers that put the colours back at exit and on Ctrl-C, Ctrl-Break and the
// closing of the console. The program changes no console mode.
void TerminalSetUp();
// Whether standard output is a console (sets it up first).
bool StdoutIsTerminal();
// Columns and rows of standard output's console window; 80 x 25 when there is none.
void TerminalWindowSize(int& width, int& height);
// The console that TerminalSetUp found.
const TerminalConsole& StdoutConsole();

// True when a key press waits in the console's input, or unread bytes wait on standard input
// when it is a pipe or a file. The end of the input, the null device or no standard input at
// all is no key. Reads nothing.
bool TerminalKeyPending();
// True when standard input is no console and is at its end, so that no key can ever come: the
// null device, a pipe whose writer has gone with nothing left in it, a file read to its end,
// or no standard input at all. A pipe that stays open keeps waiting, and so does any other
// device. Reads nothing.
bool TerminalInputEnded();
// The console's bell, when standard output is a console.
void TerminalBell();

}  // namespace korvel::platform
