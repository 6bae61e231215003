// The Windows console behind the screen, for the host's other services: the key test and the
// bell.
#pragma once

namespace korvel::platform {

// True when a key press waits in the console's input, or unread bytes wait on standard input
// when it is a pipe or a file. The end of the input, the null device or no standard input at
// all is no key. Reads nothing.
bool ConsoleKeyPending();
// True when standard input is no console and is at its end, so that no key can ever come: the
// null device, a pipe whose writer has gone with nothing left in it, a file read to its end,
// or no standard input at all. A pipe that stays open keeps waiting, and so does any other
// device. Reads nothing.
bool ConsoleInputEnded();
// The console's bell, when standard output is a console.
void ConsoleBell();

}  // namespace korvel::platform
