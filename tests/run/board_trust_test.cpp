/*
 * Checks the text built for the operator and the order of the run's file names: arguments are
 * quoted only where a shell would misread them, and both name lists are compared by position, so a
 * swapped pair fails.
 */
#include "run/board_trust.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::run {
namespace {

// The advice gives the command back as a shell would read it, so that the sysop can paste it.
TEST(BoardTrustTest, TheCommandLineIsGivenBackAsAShellReadsIt) {
  // A single quote can't stand inside single quotes, so it's closes them, adds a backslash-escaped
  // quote and opens them again.
  const struct {
    std::vector<const char*> Args;
    std::string Line;
  } cases[] = {
      {{"KORVEL.1"}, "korvel KORVEL.1"},
      {{"--bulletins", "KORVEL.1"}, "korvel --bulletins KORVEL.1"},
      {{"../NODE 2/KORVEL.2"}, "korvel '../NODE 2/KORVEL.2'"},
      {{"it's"}, "korvel 'it'\\''s'"},
      {{"$(reboot)"}, "korvel '$(reboot)'"},
      {{""}, "korvel ''"},
  };
  for (const auto& c : cases) {
    // The path in argv[0] must not show: each expected line starts with plain korvel.
    std::vector<const char*> argv = {"/usr/bin/korvel"};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    EXPECT_EQ(CommandLineOf(static_cast<int>(argv.size()), argv.data()), c.Line);
  }
}

TEST(BoardTrustTest, TheRunsFilesAreJudgedInTheOrderItComesToThem) {
  EXPECT_EQ(RecordNames("KORVEL.DAT", "C:\\BBS\\NODE1"),
            (std::vector<std::string>{"KORVEL.DAT", "C:\\BBS\\NODE1\\NODE.DAT"}));
  EXPECT_EQ(
      BulletinNames("C:\\BBS\\DISPLAY\\DOORS"),
      (std::vector<std::string>{"C:\\BBS\\DISPLAY\\DOORS.BBS", "C:\\BBS\\DISPLAY\\DOORS.ANS"}));
}

}  // namespace
}  // namespace korvel::run
