/*
 * Writes small configuration files into a scratch directory and checks what the two line readers
 * and the two day decoders make of them. A test reads a line by number and then looks at the text,
 * at whether an I/O result stays pending, or at the exit code of a run that ended. The fake
 * services turn a program end into a ProgramExit exception, which ExitCodeOf converts back into a
 * number. The readers agree on a readable file but part on a missing one: the quiet reader gives
 * empty text, the checked one ends the program.
 */
#include "app/config_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "share/io_result.h"
#include "platform/dos_error.h"
#include "support/fake_services.h"
#include "support/refused_transfers.h"
#include "support/scratch_dir.h"
#include "screen_reader.h"

namespace korvel::app {
namespace {

class ConfigFileTest : public ::testing::Test {
 protected:
  // The console outlives a test, so text left by an earlier one could be taken for the report that
  // RowText(1) looks for.
  void SetUp() override { platform::ConsoleResetForTest(); }
  test::FakeServices services_;
  test::ScratchDir dir_;
};

// The exit code with which `body` ended the program; -1 when it returned.
template <typename Body>
int ExitCodeOf(Body&& body) {
  try {
    body();
  } catch (const test::ProgramExit& e) {
    return e.Code;
  }
  return -1;
}

struct LineCase {
  const char* What;
  std::string Content;
  int16_t Line;
  std::string Expected;
};

TEST_F(ConfigFileTest, BothReadersFollowTheTextLineRules) {
  const std::string sixLines = "My Board\r\nunused\r\nC:\\BBS\r\nC:\\BBS\\NODE1\r\nDOORS\r\n10\r\n";
  const LineCase cases[] = {
      {"first line", sixLines, 1, "My Board"},
      {"middle line", sixLines, 4, "C:\\BBS\\NODE1"},
      {"last line", sixLines, 6, "10"},
      {"past the end", sixLines, 7, ""},
      {"far past the end", sixLines, 8, ""},
      {"spaces are kept", "  spaced name  \r\n", 1, "  spaced name  "},
      {"CR alone ends a line", "one\rtwo\rthree", 2, "two"},
      {"last line without a line end", "one\r\ntwo", 2, "two"},
      {"Ctrl-Z at the start of line 6", "1\r\n2\r\n3\r\n4\r\n5\r\n\x1A" "6\r\n7\r\n8\r\n", 6, ""},
      {"nothing after a Ctrl-Z", "1\r\n2\r\n3\r\n4\r\n5\r\n\x1A" "6\r\n7\r\n8\r\n", 7, ""},
      {"Ctrl-Z inside a line", "ab\x1A" "cd\r\n", 1, "ab"},
      {"LF alone is part of line 1", "one\ntwo\nthree\n", 1, "one\ntwo\nthree\n"},
      {"LF alone leaves line 2 empty", "one\ntwo\nthree\n", 2, ""},
      {"LF-only file cut at 255", std::string(200, 'a') + "\n" + std::string(200, 'b') + "\n", 1,
       std::string(200, 'a') + "\n" + std::string(54, 'b')},
      {"long line keeps 255", std::string(300, 'x') + "\r\nafter\r\n", 1, std::string(255, 'x')},
      {"the rest of a long line is skipped", std::string(300, 'x') + "\r\nafter\r\n", 2, "after"},
      {"empty file", "", 1, ""},
  };
  for (const auto& c : cases) {
    test::WriteFile(dir_.At("KORVEL.CFG"), c.Content);
    EXPECT_EQ(ReadConfigLine("KORVEL.CFG", c.Line), c.Expected) << c.What;
    EXPECT_EQ(ReadConfigLineQuiet("KORVEL.CFG", c.Line), c.Expected) << c.What;
    // A result left pending would be reported by the next operation, which did not cause it.
    EXPECT_FALSE(share::IoPending()) << c.What;
  }
}

TEST_F(ConfigFileTest, FileOfSixLinesGivesTheDefaultDays) {
  test::WriteFile(dir_.At("KORVEL.1"), "B\r\n2\r\nP\r\nN\r\nBUL\r\n5\r\n");
  EXPECT_EQ(DecodeOldDays(ReadConfigLineQuiet("KORVEL.1", 7)), 7);
  EXPECT_EQ(DecodePurgeDays(ReadConfigLineQuiet("KORVEL.1", 8)), 15);
}

TEST_F(ConfigFileTest, LinesSevenAndEightAreDecodedFromTheFile) {
  test::WriteFile(dir_.At("KORVEL.1"), "B\r\n2\r\nP\r\nN\r\nBUL\r\n5\r\n300\r\nnever\r\n");
  EXPECT_EQ(DecodeOldDays(ReadConfigLineQuiet("KORVEL.1", 7)), 44);
  EXPECT_EQ(DecodePurgeDays(ReadConfigLineQuiet("KORVEL.1", 8)), 15);
}

TEST_F(ConfigFileTest, QuietReadOfAMissingFileGivesEmptyTextAndLeavesNothingPending) {
  EXPECT_EQ(ReadConfigLineQuiet("GONE.CFG", 7), "");
  EXPECT_FALSE(share::IoPending());
  // The next operation reports only its own outcome.
  test::WriteFile(dir_.At("KORVEL.1"), "Board\r\n");
  EXPECT_EQ(ReadConfigLine("KORVEL.1", 1), "Board");
  EXPECT_EQ(share::IoResult(), 0);
}

TEST_F(ConfigFileTest, QuietReadOfADirectoryGivesEmptyTextAndLeavesNothingPending) {
  test::MakeDirs(dir_.At("FOLDER"));
  EXPECT_EQ(ReadConfigLineQuiet("FOLDER", 1), "");
  EXPECT_EQ(share::IoResult(), 0);
}

// A setting read as empty takes its default, which a read that failed must not give: the file
// may hold another value.
TEST_F(ConfigFileTest, QuietReadThatFailsEndsWithTheRuntimeErrorReport) {
  test::WriteFile(dir_.At("KORVEL.CFG"), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n30\r\n40\r\n");
  test::RefusedTransfers failing;
  failing.State().Code = platform::kGeneralFailure;
  failing.State().RefuseRead = [](int read) { return read == 1; };
  EXPECT_EQ(ExitCodeOf([] { ReadConfigLineQuiet("KORVEL.CFG", 7); }), 162);
  EXPECT_EQ(test::RowText(1), "Runtime error 162");
}

TEST_F(ConfigFileTest, CheckedReadOfAMissingFileEndsWithTheRuntimeErrorReport) {
  // 2 is the DOS code for a file that was not found; it serves as exit code and as the number in
  // the report.
  EXPECT_EQ(ExitCodeOf([] { ReadConfigLine("GONE.CFG", 1); }), 2);
  EXPECT_EQ(test::RowText(1), "Runtime error 2");
}

}  // namespace
}  // namespace korvel::app
