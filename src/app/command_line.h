// The command line, read once: what it asks for and the configuration file or files it names.
// Everything else takes this result and reads no argument itself.
#pragma once
#include <string>
#include <vector>

namespace korvel::app {

enum class Command {
  Run,        // korvel <ConfigFile>
  Check,      // korvel --check <ConfigFile>...
  Bulletins,  // korvel --bulletins <ConfigFile>
  Recount,    // korvel --recount <ConfigFile>
  Help,       // korvel --help, korvel -h
  Version,    // korvel --version
};

struct CommandLine {
  Command What = Command::Run;
  // The configuration files named after the command's switch (after none, for a run).
  std::vector<std::string> ConfigFiles;
  // Whether the number of configuration files is one the command takes: exactly one for a
  // run, --bulletins and --recount, at least one for --check. A run that does not get its
  // configuration file shows the usage screen.
  bool Fits = false;
  // The whole command line as a shell reads it ("korvel --check KORVEL.1"), for advice that
  // repeats it.
  std::string Text;
};

// `--help`, `-h` and `--version` answer only as the single argument; a first argument of
// `--check`, `--bulletins` or `--recount` names the command; any other command line is a run.
CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace korvel::app
