// What the command line asks for. `--help`, `-h` and `--version` are answered before any of
// these (program_info.h); any other single argument names the configuration file of a run.
#pragma once

namespace korvel::app {

enum class Command {
  Run,        // korvel <ConfigFile>
  Check,      // korvel --check <ConfigFile>
  Bulletins,  // korvel --bulletins <ConfigFile>
  Recount,    // korvel --recount <ConfigFile>
};

// The command that the first argument names; a run for anything else, whose own check of the
// arguments shows the usage screen when they are wrong.
Command CommandOf(int argc, const char* const* argv);

}  // namespace korvel::app
