/*
 * Checks the answers the program gives about itself, the help text and the version line, and which
 * command lines ask for them. The helper For parses an argument list as a real start would and
 * passes it to ProgramInfoFor, where an empty optional means that the command line is left to the
 * run. The other tests take the texts apart: characters and line width, the sections of the help,
 * and the form of the version number.
 */
#include "app/program_info.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace korvel::app {
namespace {

enum class Answer { None, Help, Version };

// Builds argv as main receives it, with the program name first and a null pointer last. The null
// is not counted: for -h the vector holds three entries and the count passed is 2.
std::optional<std::string> For(const std::vector<const char*>& arguments) {
  std::vector<const char*> argv{"korvel"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(nullptr);
  return ProgramInfoFor(ParseCommandLine(static_cast<int>(argv.size()) - 1, argv.data()));
}

// Only the exact single arguments answer; every other command line is left to the run (whose
// usage screen says what it takes).
TEST(ProgramInfo, AnswersOnlyTheExactSingleArguments) {
  struct Case {
    std::vector<const char*> Arguments;
    Answer Expected;
  };
  const Case cases[] = {
      {{"--help"}, Answer::Help},
      {{"-h"}, Answer::Help},
      {{"--version"}, Answer::Version},
      {{}, Answer::None},
      {{"KORVEL.1"}, Answer::None},
      {{"--help", "KORVEL.1"}, Answer::None},
      {{"KORVEL.1", "--help"}, Answer::None},
      {{"--version", "--help"}, Answer::None},
      {{"--HELP"}, Answer::None},
      {{"-H"}, Answer::None},
      {{"-help"}, Answer::None},
      {{"--help "}, Answer::None},
      {{"--version=1"}, Answer::None},
      {{"-v"}, Answer::None},
      {{"--"}, Answer::None},
      {{""}, Answer::None},
  };
  for (const Case& c : cases) {
    // Brackets around each argument make an empty one or a trailing space visible in a failure
    // message, as in [--help ].
    std::string line;
    for (const char* argument : c.Arguments) line += std::string("[") + argument + "]";
    SCOPED_TRACE(line);
    const std::optional<std::string> answer = For(c.Arguments);
    switch (c.Expected) {
      case Answer::None:
        EXPECT_FALSE(answer.has_value());
        break;
      case Answer::Help:
        // An empty optional is unequal to every string, so this also fails when no answer was
        // given.
        EXPECT_EQ(answer, HelpText());
        break;
      case Answer::Version:
        EXPECT_EQ(answer, VersionText());
        break;
    }
  }
}

// The help is read on any terminal and in any file: printable ASCII (the same bytes in CP437),
// lines of at most 79 columns, each ended.
TEST(ProgramInfo, HelpIsPlainAsciiInLinesThatFitAScreen) {
  const std::string help = HelpText();
  ASSERT_FALSE(help.empty());
  // getline drops line ends and accepts a last line without one, so the final newline needs its
  // own check.
  EXPECT_EQ(help.back(), '\n');
  std::istringstream lines(help);
  std::string line;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 79u);
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << static_cast<int>(c);
  }
}

TEST(ProgramInfo, HelpGivesTheCommandLinesTheEightLinesAndTheExitCodes) {
  const std::string help = HelpText();
  const std::size_t lines = help.find("The configuration file has eight lines");
  const std::size_t codes = help.find("\nExit codes:\n");
  ASSERT_NE(lines, std::string::npos);
  ASSERT_NE(codes, std::string::npos);
  // The help is cut at its two headings, so a phrase counts only when it stands in the section
  // where it belongs.
  const std::string usage = help.substr(0, lines);
  const std::string settings = help.substr(lines, codes - lines);
  const std::string exits = help.substr(codes);
  for (const char* command : {"korvel <ConfigFile>\n", "korvel --check <ConfigFile>...\n",
                              "korvel --help, korvel -h\n", "korvel --version\n"})
    EXPECT_NE(usage.find(command), std::string::npos) << command;
  EXPECT_NE(usage.find("writes nothing"), std::string::npos);
  // The loop goes one past the eight settings: number 9 must not be listed.
  for (int n = 1; n <= 9; ++n) {
    const bool listed = settings.find("\n  " + std::to_string(n) + "  ") != std::string::npos;
    EXPECT_EQ(listed, n <= 8) << "line " << n;
  }
  for (const char* code : {"\n  0  ", "\n  1  ", "\n  N  \"Runtime error N\""})
    EXPECT_NE(exits.find(code), std::string::npos) << code;
}

// "korvel 1.2.3 (<title>)": three numbers with dots between them, then the title.
TEST(ProgramInfo, VersionNamesTheBuildsVersionBesideTheBannerTitle) {
  const std::string version = VersionText();
  const std::string prefix = "korvel ";
  const std::string suffix = " (" + std::string(kProgramTitle) + ")\n";
  ASSERT_TRUE(version.starts_with(prefix)) << version;
  ASSERT_TRUE(version.ends_with(suffix)) << version;
  // What remains between prefix and suffix is the bare number, such as 1.2.3.
  const std::string number =
      version.substr(prefix.size(), version.size() - prefix.size() - suffix.size());
  int dots = 0;
  // Tells whether a digit came since the last dot. An empty part fails at the next dot, as in
  // 1..2, or after the loop, as in 1.2. with nothing behind it.
  bool digitBefore = false;
  for (char c : number) {
    if (c == '.') {
      EXPECT_TRUE(digitBefore) << number;
      ++dots;
      digitBefore = false;
    } else {
      EXPECT_TRUE(c >= '0' && c <= '9') << number;
      digitBefore = true;
    }
  }
  EXPECT_EQ(dots, 2) << number;
  EXPECT_TRUE(digitBefore) << number;
  EXPECT_EQ(kProgramTitle.size(), 43u) << "the banner's 43 columns";
}

}  // namespace
}  // namespace korvel::app
