// The whole run, from the banner to the bulletins. Returns the exit code of a complete run;
// every other end of the program goes through platform::Exit.
#pragma once
#include "app/command_line.h"

namespace korvel::app {

int RunKorvel(const CommandLine& line);

// `korvel --bulletins <ConfigFile>`: the run's checks of the configuration and of the display
// directory, then both bulletin passes as a run makes them (ageing and purging included),
// without reading the caller log or counting anything. For a board whose run stopped after it
// had counted the call's uses, once the cause is mended.
int RunBulletinsOnly(const CommandLine& line);

}  // namespace korvel::app
