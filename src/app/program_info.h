// What the program says about itself when the command line asks: `--help` (or `-h`) and
// `--version`, as plain ASCII text on standard output, with no screen and no wait.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "app/command_line.h"

namespace korvel::app {

// The title that the banner shows and the version text names.
inline constexpr std::string_view kProgramTitle = "Zelkor Door Usage Bulletin Generator v. 3.0";

std::string HelpText();
// The build's version beside the title, e.g. "korvel 1.0.0 (<title>)", and a line end.
std::string VersionText();

// The text that answers the help and the version; nothing for any other command.
std::optional<std::string> ProgramInfoFor(const CommandLine& line);

// Writes that answer, when there is one, to standard output and gives the exit code: 0, or 1
// when standard output does not take the whole text. Nothing for any other command.
std::optional<int> AnswerProgramInfo(const CommandLine& line);

}  // namespace korvel::app
