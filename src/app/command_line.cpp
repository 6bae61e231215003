/*
 * Matches the first argument exactly, case included, against two word tables; whatever matches
 * neither stays a run, and a wrong number of files is only noted in Fits for the caller to act on.
 */
#include "app/command_line.h"

#include <string_view>

#include "run/board_trust.h"

namespace korvel::app {
namespace {

struct Switch {
  std::string_view Word;
  Command What;
};

constexpr Switch kSwitches[] = {
    {"--check", Command::Check},
    {"--bulletins", Command::Bulletins},
    {"--recount", Command::Recount},
};

// `--help KORVEL.1` matches nothing here, having two arguments, so it becomes a run with two file
// names and Fits stays false.
constexpr Switch kAnswers[] = {
    {"--help", Command::Help},
    {"-h", Command::Help},
    {"--version", Command::Version},
};

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
  CommandLine line;
  line.Text = run::CommandLineOf(argc, argv);
  if (arguments.size() == 1)
    for (const Switch& answer : kAnswers)
      if (arguments[0] == answer.Word) {
        line.What = answer.What;
        line.Fits = true;
        return line;
      }
  // Index of the first file name: 1 once a switch has been taken, else 0.
  std::size_t first = 0;
  if (!arguments.empty())
    for (const Switch& command : kSwitches)
      if (arguments[0] == command.Word) {
        line.What = command.What;
        first = 1;
      }
  line.ConfigFiles.assign(arguments.begin() + static_cast<std::ptrdiff_t>(first), arguments.end());
  line.Fits =
      line.What == Command::Check ? !line.ConfigFiles.empty() : line.ConfigFiles.size() == 1;
  return line;
}

}  // namespace korvel::app
