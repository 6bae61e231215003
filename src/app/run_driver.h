// The whole run, from the banner to the bulletins. Returns the exit code of a complete run;
// every other end of the program goes through platform::Exit.
#pragma once

namespace korvel::app {

int RunKorvel(int argc, const char* const* argv);

}  // namespace korvel::app
