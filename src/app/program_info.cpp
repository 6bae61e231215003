/*
 * Answers the commands that need no board. ProgramInfoFor picks the text for a parsed command
 * line, and AnswerProgramInfo writes it and turns the outcome of the write into an exit code. An
 * empty optional means that the command is some other one: main asks here first and goes on to
 * RunKorvel only on that result. The version has to be defined by the build, or compilation stops.
 */
#include "app/program_info.h"

#include <cstdio>

#ifndef KORVEL_VERSION
#error "the build passes the project's version as KORVEL_VERSION"
#endif

namespace korvel::app {
namespace {

// One literal, joined by the compiler from the adjacent pieces, so each line needs its own \n. The
// switches named here are matched in the tables of command_line.cpp; a change to either has to be
// made in both.
constexpr std::string_view kHelp =
    "korvel: door usage bulletins for multi-node Zelkor bulletin boards\n"
    "\n"
    "Usage:\n"
    "  korvel <ConfigFile>\n"
    "      Counts the door uses of the board's latest call into KORVEL.DAT (in the\n"
    "      current directory) and rewrites the two door usage bulletins. A node\n"
    "      counts each door line of a call once: run again on the same call, it\n"
    "      counts only the door lines an earlier run left (none after a complete\n"
    "      run). Its record of the call it counted is kept beside the\n"
    "      configuration file (KORVEL.1 keeps KORVEL1.CNT).\n"
    "  korvel --check <ConfigFile>...\n"
    "      A dry run on the board: writes nothing and reports what a run would do\n"
    "      and why. Exit code 0 when a run would complete, 2 when it would\n"
    "      complete but a warning says it very likely does not do what was meant,\n"
    "      1 when it would end on an error screen or early. Given every node's\n"
    "      configuration file (korvel --check KORVEL.*), it reports on each node,\n"
    "      then on what the nodes share, with the worst of their exit codes.\n"
    "  korvel --bulletins <ConfigFile>\n"
    "      Rewrites the two bulletins from KORVEL.DAT as a run does, without reading\n"
    "      the caller log or counting anything: finishes a run that stopped after it\n"
    "      had counted, once the cause is mended. Exit codes as a run's.\n"
    "  korvel --recount <ConfigFile>\n"
    "      A run that counts the latest call again from its first door line, on\n"
    "      purpose, whatever this node counted of it before.\n"
    "  korvel --help, korvel -h\n"
    "      This text.\n"
    "  korvel --version\n"
    "      The program's version.\n"
    "\n"
    "The configuration file has eight lines (CR LF, CR or LF line ends):\n"
    "  1  the board's name, shown in the bulletins' headers\n"
    "  2  not used\n"
    "  3  the main BBS directory, without a trailing backslash (it holds SYSDAT1.DAT\n"
    "     and MWORK\\CALLERS.LOG)\n"
    "  4  the node's directory, without a trailing backslash (it holds SYSDAT2.DAT,\n"
    "     NODE.DAT and the menus under NWORK)\n"
    "  5  the bulletins' name without extension: NAME.BBS and NAME.ANS go to the\n"
    "     display directory that NODE.DAT selects\n"
    "  6  the highest menu security level whose doors are counted\n"
    "  7  days unused after which a door shows as **OLD** (0 or none: 7)\n"
    "  8  days unused after which a door's record is purged (0 or none: 15)\n"
    "\n"
    "An error screen waits up to a minute for a key, and not at all when standard\n"
    "input is at its end (the null device, a closed pipe, a file read to its end).\n"
    "\n"
    "Exit codes:\n"
    "  0  a complete run (also when there is no caller log yet, which a line on the\n"
    "     screen says)\n"
    "  1  the usage, configuration error or file error screen, or a caller log that\n"
    "     could not be opened, locked or read (its call is not counted)\n"
    "  N  \"Runtime error N\": a read of the configuration file failed with DOS\n"
    "     error N\n";

}  // namespace

std::string HelpText() { return std::string(kHelp); }

// KORVEL_VERSION has to expand to a quoted string, since it is joined to the literals on either
// side at compile time; a bare 1.0.0 would not compile.
std::string VersionText() {
  return "korvel " KORVEL_VERSION " (" + std::string(kProgramTitle) + ")\n";
}

std::optional<std::string> ProgramInfoFor(const CommandLine& line) {
  if (line.What == Command::Help) return HelpText();
  if (line.What == Command::Version) return VersionText();
  return std::nullopt;
}

// RunKorvel also calls this for the help and version commands, and turns an empty result into exit
// code 1.
std::optional<int> AnswerProgramInfo(const CommandLine& line) {
  const std::optional<std::string> text = ProgramInfoFor(line);
  if (!text) return std::nullopt;
  // A short count means that the stream refused part of the text, but a full count proves little:
  // the bytes may still sit in the stdio buffer.
  const bool written = std::fwrite(text->data(), 1, text->size(), stdout) == text->size();
  // Flushing here brings out a failure, such as a full disk, while the exit code can still report
  // it. The flush stands first in the condition, so it is tried even after a short write; 0 needs
  // both to succeed.
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

}  // namespace korvel::app
