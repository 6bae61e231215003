// Whether the program was started with a standard output to write to. Process set-up puts
// the null device in place of a closed one (so that no board file takes its place), after
// which a write to it goes nowhere without an error; the check, whose report is its whole
// point, must still tell that its report was not written.
#pragma once

namespace korvel::platform {

// Looks at standard output as the program's starter left it; called first thing in main,
// before ProcessSetUp.
void NoteStandardOutput();

// False when NoteStandardOutput found standard output closed.
bool StandardOutputWasOpen();

}  // namespace korvel::platform
