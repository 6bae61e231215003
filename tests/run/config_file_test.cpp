/*
 * Follows configuration text from raw bytes to decoded settings. The splitter takes bytes in
 * pieces, ends lines at CR, LF or CR LF, stops at a Ctrl-Z and keeps 255 bytes of a line; its
 * state must carry over from piece to piece, and closing it yields the lines and the findings. The
 * fixture tests write a real file in a scratch directory and read it back through the run's
 * checked read, whose failure ends the program with a report on the screen.
 */
#include "run/config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_error.h"
#include "share/io_result.h"
#include "support/fake_services.h"
#include "support/refused_transfers.h"
#include "support/scratch_dir.h"
#include "support/screen_reader.h"

namespace korvel::run {
namespace {

// The console is reset before each test because the missing-file test reads a fixed screen row,
// which earlier output would otherwise shift or fill.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ConsoleResetForTest(); }
  test::FakeServices services_;
  test::ScratchDir dir_;
};

// The exit code with which `body` ended the program; -1 when it returned.
template <typename Body>
int ExitCodeOf(Body&& body) {
  // Only a ProgramExit is turned into a code; another exception passes through and fails the test.
  try {
    body();
  } catch (const test::ProgramExit& e) {
    return e.Code;
  }
  return -1;
}

// Line `n` (from 1) as the run's one read of lines 1 to n gives it; empty past the end.
std::string LineOf(std::string_view fileName, int16_t n) {
  return ReadConfigLines(fileName, n).back();
}

struct LineCase {
  const char* What;
  std::string Content;
  int16_t Line;
  std::string Expected;
};

TEST_F(ConfigFileTest, TheReadFollowsTheTextLineRulesAndEndsLinesAtABareLf) {
  const std::string sixLines = "My Board\r\nunused\r\nC:\\BBS\r\nC:\\BBS\\NODE1\r\nDOORS\r\n10\r\n";
  // Some literals are split after \x1A because a hex escape swallows every hex digit that follows:
  // "\x1A6" would be one escape, not Ctrl-Z and a 6.
  const LineCase cases[] = {
      {"first line", sixLines, 1, "My Board"},
      {"middle line", sixLines, 4, "C:\\BBS\\NODE1"},
      {"last line", sixLines, 6, "10"},
      {"past the end", sixLines, 7, ""},
      {"far past the end", sixLines, 8, ""},
      {"spaces are kept", "  spaced name  \r\n", 1, "  spaced name  "},
      {"CR alone ends a line", "one\rtwo\rthree", 2, "two"},
      {"last line without a line end", "one\r\ntwo", 2, "two"},
      {"Ctrl-Z at the start of line 6",
       "1\r\n2\r\n3\r\n4\r\n5\r\n\x1A"
       "6\r\n7\r\n8\r\n",
       6, ""},
      {"nothing after a Ctrl-Z",
       "1\r\n2\r\n3\r\n4\r\n5\r\n\x1A"
       "6\r\n7\r\n8\r\n",
       7, ""},
      {"Ctrl-Z inside a line",
       "ab\x1A"
       "cd\r\n",
       1, "ab"},
      {"long line keeps 255", std::string(300, 'x') + "\r\nafter\r\n", 1, std::string(255, 'x')},
      {"the rest of a long line is skipped", std::string(300, 'x') + "\r\nafter\r\n", 2, "after"},
      {"empty file", "", 1, ""},
      {"LF alone ends a line", "one\ntwo\nthree\n", 2, "two"},
      {"LF-only file past its end", "one\ntwo\nthree\n", 4, ""},
      {"empty LF lines", "\n\nthird\n", 3, "third"},
      {"LF, then CR LF", "one\ntwo\r\nthree\r\n", 3, "three"},
      {"CR, then LF, is one line end", "one\r\ntwo\n", 2, "two"},
      {"LF, then CR, is two", "one\n\rtwo", 3, "two"},
      {"long LF line keeps 255", std::string(300, 'x') + "\nafter\n", 1, std::string(255, 'x')},
      {"the rest of a long LF line is skipped", std::string(300, 'x') + "\nafter\n", 2, "after"},
      {"Ctrl-Z after LF lines",
       "1\n2\n\x1A"
       "3\n",
       3, ""},
      // Where the 128-byte fills meet.
      {"LF last of a fill", std::string(127, 'a') + "\nnext\n", 2, "next"},
      {"LF first of a fill", std::string(128, 'a') + "\nnext\n", 2, "next"},
      {"CR last of a fill, LF first of the next", std::string(127, 'a') + "\r\nnext", 2, "next"},
  };
  for (const auto& c : cases) {
    test::WriteFile(dir_.At("KORVEL.CFG"), c.Content);
    EXPECT_EQ(LineOf("KORVEL.CFG", c.Line), c.Expected) << c.What;
    // Running into the end of the file, or past it, must leave no I/O error behind for a later
    // check to trip over.
    EXPECT_FALSE(share::IoPending()) << c.What;
  }
}

// The same settings, whichever line ends a sysop's editor writes; a Ctrl-Z after the last
// line, as DOS editors leave it, ends the text in each.
TEST_F(ConfigFileTest, EveryKindOfLineEndGivesTheSameLines) {
  // The empty second line shows that two line ends in a row are not merged, and the last line, 300
  // bytes long, comes back as 255.
  const std::vector<std::string> lines = {
      "The Sample Board",   "", "..\\BBS", "..\\BBS\\NODE1", "DOORS", "50", "7",
      std::string(300, 'P')};
  auto joined = [&](const std::vector<std::string>& ends) {
    std::string text;
    // The ends are used in rotation, so "mixed" gives LF, CR LF, CR, LF and so on. An empty line
    // ended by LF must not follow a CR end, as the two bytes would count as one line end; here the
    // empty line follows an LF.
    for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + ends[i % ends.size()];
    return text;
  };
  const struct {
    const char* What;
    std::string Content;
  } files[] = {
      {"CR LF", joined({"\r\n"})},
      {"LF", joined({"\n"})},
      {"CR", joined({"\r"})},
      {"mixed", joined({"\n", "\r\n", "\r"})},
      {"LF and a Ctrl-Z", joined({"\n"}) + "\x1A"
                                           "9\n"},
      {"CR LF and a Ctrl-Z", joined({"\r\n"}) + "\x1A"},
      {"LF, the last line without one", joined({"\n"}).substr(0, joined({"\n"}).size() - 1)},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.What);
    test::WriteFile(dir_.At("KORVEL.CFG"), file.Content);
    for (int16_t n = 1; n <= 9; ++n) {
      const std::string expected = n <= 8 ? lines[n - 1].substr(0, 255) : "";
      EXPECT_EQ(LineOf("KORVEL.CFG", n), expected) << "line " << n;
    }
  }
}

// The one splitter of the file's bytes, which the run feeds from its checked reads and the
// board check from its own: the same lines and findings however the bytes come in pieces.
TEST(ConfigSplitTest, PiecesOfAnySizeGiveTheLinesOfTheWholeFile) {
  // BareLfEnds counts only an LF with no CR just before it: in a, CR LF, LF, b the first LF
  // belongs to the CR, so the count is 1 and the lines are a, an empty one and b. CutLines also
  // counts a last line without a line end, as the 256 y's show. A Ctrl-Z at a line start adds no
  // empty line.
  const struct {
    const char* What;
    std::string Bytes;
    std::vector<std::string> Lines;
    int BareLfEnds;
    int CutLines;
    bool CtrlZ;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}, 0, 0, false},
      {"CR alone", "a\rb\r", {"a", "b"}, 0, 0, false},
      {"LF alone", "a\nb\n", {"a", "b"}, 2, 0, false},
      {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}, 1, 0, false},
      {"LF after CR is one line end", "a\r\n\nb", {"a", "", "b"}, 1, 0, false},
      {"Ctrl-Z inside a line",
       "a\r\nb\x1A"
       "c\r\n",
       {"a", "b"},
       0,
       0,
       true},
      {"Ctrl-Z ends the text",
       "a\r\nb\x1A"
       "c\r\nd\r\n",
       {"a", "b"},
       0,
       0,
       true},
      {"Ctrl-Z at a line start",
       "a\r\n\x1A"
       "b\r\n",
       {"a"},
       0,
       0,
       true},
      {"a long line ended by an LF keeps 255",
       std::string(300, 'x') + "\nnext",
       {std::string(255, 'x'), "next"},
       1,
       1,
       false},
      {"spaces are kept", " a \r\n", {" a "}, 0, 0, false},
      {"long lines keep 255",
       std::string(300, 'x') + "\r\n" + std::string(256, 'y'),
       {std::string(255, 'x'), std::string(255, 'y')},
       0,
       2,
       false},
      {"empty", "", {}, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Size 1 parts every CR from its LF, and the largest size hands over everything at once. Empty
    // input gets one round, in which the splitter is closed without ever being fed.
    for (std::size_t size = 1; size <= c.Bytes.size() + 1; ++size) {
      ConfigSplitter splitter{};
      for (std::size_t at = 0; at < c.Bytes.size(); at += size)
        if (!FeedConfigBytes(splitter, std::string_view(c.Bytes).substr(at, size))) break;
      const ConfigText text = EndConfigText(splitter);
      EXPECT_EQ(text.Lines, c.Lines) << "pieces of " << size;
      EXPECT_EQ(text.BareLfEnds, c.BareLfEnds) << "pieces of " << size;
      EXPECT_EQ(text.CutLines, c.CutLines) << "pieces of " << size;
      EXPECT_EQ(text.CtrlZ, c.CtrlZ) << "pieces of " << size;
    }
    const ConfigText whole = SplitConfigLines(c.Bytes);
    EXPECT_EQ(whole.Lines, c.Lines);
    EXPECT_EQ(whole.BareLfEnds, c.BareLfEnds);
    EXPECT_EQ(whole.CutLines, c.CutLines);
    EXPECT_EQ(whole.CtrlZ, c.CtrlZ);
  }
}

TEST(ConfigSplitTest, NoByteIsWantedAfterTheLastLineAsked) {
  ConfigSplitter splitter{};
  splitter.MaxLines = 2;
  EXPECT_TRUE(FeedConfigBytes(splitter, "one\r\ntw"));
  EXPECT_FALSE(FeedConfigBytes(splitter, "o\r\nthree\r\n"));
  EXPECT_EQ(EndConfigText(splitter).Lines, (std::vector<std::string>{"one", "two"}));
}

TEST_F(ConfigFileTest, FileOfSixLinesGivesTheDefaultDays) {
  test::WriteFile(dir_.At("KORVEL.1"), "B\r\n2\r\nP\r\nN\r\nBUL\r\n5\r\n");
  EXPECT_EQ(DecodeOldDays(LineOf("KORVEL.1", 7)), 7);
  EXPECT_EQ(DecodePurgeDays(LineOf("KORVEL.1", 8)), 15);
}

TEST_F(ConfigFileTest, LinesSevenAndEightAreDecodedFromTheFile) {
  test::WriteFile(dir_.At("KORVEL.1"), "B\r\n2\r\nP\r\nN\r\nBUL\r\n5\r\n300\r\nnever\r\n");
  // Only the low byte of the number is kept: 300 - 256 = 44. A word in place of a number gives 15,
  // the same as a missing line.
  EXPECT_EQ(DecodeOldDays(LineOf("KORVEL.1", 7)), 44);
  EXPECT_EQ(DecodePurgeDays(LineOf("KORVEL.1", 8)), 15);
}

TEST_F(ConfigFileTest, CheckedReadOfAMissingFileEndsWithTheRuntimeErrorReport) {
  // The exit code and the number on the screen are both 2, the DOS code for a file not found.
  EXPECT_EQ(ExitCodeOf([] { LineOf("GONE.CFG", 1); }), 2);
  EXPECT_EQ(test::RowText(1), "Runtime error 2");
}

}  // namespace
}  // namespace korvel::run
