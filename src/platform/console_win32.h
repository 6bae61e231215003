// The Windows console behind the screen, for the host's other services: the key test and the
// bell.
#pragma once

namespace korvel::platform {

// True when a key press waits in the console's input, or unread bytes wait on standard input
// when it is a pipe or a file. The end of the input, the null device or no standard input at
// all is no key. Reads nothing.
bool ConsoleKeyPending();
// The console's bell, when standard output is a console.
void ConsoleBell();

}  // namespace korvel::platform
