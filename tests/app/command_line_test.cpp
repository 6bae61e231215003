#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::app {
namespace {

CommandLine Parsed(const std::vector<const char*>& arguments) {
  std::vector<const char*> argv{"korvel"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
}

// One reading of the command line for every command: what it asks for, the configuration
// files it names, and whether their number is one the command takes.
TEST(CommandLineTest, GivesTheCommandAndItsConfigurationFiles) {
  const struct {
    std::vector<const char*> Arguments;
    Command What;
    std::vector<std::string> ConfigFiles;
    bool Fits;
  } cases[] = {
      {{"KORVEL.1"}, Command::Run, {"KORVEL.1"}, true},
      {{}, Command::Run, {}, false},
      {{"KORVEL.1", "KORVEL.2"}, Command::Run, {"KORVEL.1", "KORVEL.2"}, false},
      {{"--check", "KORVEL.1"}, Command::Check, {"KORVEL.1"}, true},
      {{"--check", "KORVEL.1", "KORVEL.2", "KORVEL.3"},
       Command::Check,
       {"KORVEL.1", "KORVEL.2", "KORVEL.3"},
       true},
      {{"--check"}, Command::Check, {}, false},
      {{"--bulletins", "KORVEL.1"}, Command::Bulletins, {"KORVEL.1"}, true},
      {{"--bulletins", "KORVEL.1", "KORVEL.2"},
       Command::Bulletins,
       {"KORVEL.1", "KORVEL.2"},
       false},
      {{"--recount", "KORVEL.1"}, Command::Recount, {"KORVEL.1"}, true},
      {{"--recount"}, Command::Recount, {}, false},
      {{"--help"}, Command::Help, {}, true},
      {{"-h"}, Command::Help, {}, true},
      {{"--version"}, Command::Version, {}, true},
      // The answers only as the one argument; a switch only in first place.
      {{"--help", "KORVEL.1"}, Command::Run, {"--help", "KORVEL.1"}, false},
      {{"KORVEL.1", "--check"}, Command::Run, {"KORVEL.1", "--check"}, false},
      {{"--CHECK", "KORVEL.1"}, Command::Run, {"--CHECK", "KORVEL.1"}, false},
      {{"--check", "--help"}, Command::Check, {"--help"}, true},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const char* argument : c.Arguments) line += std::string("[") + argument + "]";
    SCOPED_TRACE(line);
    const CommandLine parsed = Parsed(c.Arguments);
    EXPECT_EQ(parsed.What, c.What);
    EXPECT_EQ(parsed.ConfigFiles, c.ConfigFiles);
    EXPECT_EQ(parsed.Fits, c.Fits);
  }
}

// The text repeated in advice is the command line as a shell reads it.
TEST(CommandLineTest, KeepsTheCommandLineAsAShellReadsIt) {
  EXPECT_EQ(Parsed({"--check", "KORVEL.1"}).Text, "korvel --check KORVEL.1");
  EXPECT_EQ(Parsed({"MY BOARD.1"}).Text, "korvel 'MY BOARD.1'");
}

}  // namespace
}  // namespace korvel::app
