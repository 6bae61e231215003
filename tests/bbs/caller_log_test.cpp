#include "bbs/caller_log.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "share/io_result.h"
#include "share/text_file.h"

namespace korvel::test {
namespace {

// The same file in two spellings: this one for the scratch directory, the one below as the DOS
// path given to the reader.
constexpr const char* kLogFile = "BBS/MWORK/CALLERS.LOG";
constexpr const char* kLogPath = "BBS\\MWORK\\CALLERS.LOG";
const std::string kSep(bbs::CallSeparator);

class CallerLogTest : public BoardTest {
 protected:
  // Reads the log and returns entries 1 to LogLineCount; `start_` is where the call starts.
  std::vector<std::string> ReadLog() {
    // The outputs start with values that no case expects, so one that the reader fails to set
    // shows up instead of passing with the result of the case before.
    lines_.fill("stale");
    int16_t count = -1;
    start_ = 12345;
    bbs::ReadCallerLog(kLogPath, lines_, count, start_);
    std::vector<std::string> kept;
    // Entries are used from index 1, so the count is also the index of the last line.
    for (int i = 1; i <= count; ++i) kept.push_back(lines_[static_cast<std::size_t>(i)]);
    return kept;
  }

  bbs::LogLineArray lines_;
  uint64_t start_ = 0;
};

struct LogCase {
  const char* Label;
  std::string Content;
  std::vector<std::string> Kept;
  uint64_t Start;  // the log line of the call's separator; 0 for none
};

TEST_F(CallerLogTest, KeepsTheLinesAfterTheLastSeparator) {
  const std::string spaces40(40, ' ');
  const std::string spaces41(41, ' ');
  const LogCase cases[] = {
      {"two calls", "old\r\n" + kSep + "\r\nA1\r\n" + kSep + "\r\nB1\r\nB2\r\n", {"B1", "B2"}, 4},
      {"ends with a separator", "A\r\n" + kSep + "\r\n", {}, 2},
      {"ends with a separator without line end", "A\r\n" + kSep, {}, 2},
      {"empty log", "", {""}, 0},
      {"no separator, last line without line end", "A\r\nB", {"A", "B"}, 0},
      {"separator inside a longer line", "x\r\n--" + kSep + "--\r\nC\r\n", {"C"}, 2},
      {"40 asterisks from column 41 fit in 80", "x\r\n" + spaces40 + kSep + "\r\nD\r\n", {"D"}, 2},
      {"40 asterisks from column 42 are cut to 39",
       "x\r\n" + spaces41 + kSep + "\r\nD\r\n",
       {"x", (spaces41 + kSep).substr(0, 80), "D"},
       0},
      {"39 asterisks", "x\r\n" + kSep.substr(1) + "\r\n", {"x", kSep.substr(1)}, 0},
      {"a 100-character line keeps 80",
       std::string(100, 'a') + "\r\nb\r\n",
       {std::string(80, 'a'), "b"},
       0},
      {"Ctrl-Z ends the read",
       "A\r\nB\x1a"
       "C\r\n" +
           kSep + "\r\nD\r\n",
       {"A", "B"},
       0},
      {"Ctrl-Z right after a line end", "A\r\n\x1a" + kSep + "\r\n", {"A"}, 0},
  };
  for (bool share : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Label) + (share ? ", SHARE loaded" : ", no SHARE"));
      Fake().ShareLoaded = share;
      WriteFile(At(kLogFile), c.Content);
      EXPECT_EQ(ReadLog(), c.Kept);
      EXPECT_EQ(start_, c.Start);
      EXPECT_FALSE(share::IoPending());
      // The reader must close the log itself, on the path with SHARE as on the one without.
      EXPECT_EQ(OpenHandlesTo(At(kLogFile)), 0);
    }
  }
}

// The reading as the rules put it, one character at a time: lines end at a CR (an LF right
// after it goes with it), a Ctrl-Z or the end ends the text, 80 characters are kept, a line
// holding the separator starts a new call, and 150 lines end the reading.
std::vector<std::string> LatestCallByTheRules(const std::string& log) {
  std::size_t pos = 0;
  // A Ctrl-Z counts as the end wherever it stands, so nothing behind it is ever looked at.
  auto atEnd = [&] { return pos >= log.size() || log[pos] == '\x1A'; };
  std::vector<std::string> kept;
  for (;;) {
    std::string line;
    while (!atEnd() && log[pos] != '\r') line += log[pos++];
    // The line stopped at a CR here. An LF after it belongs to the same line end; taken
    // separately, it would begin the next line.
    if (!atEnd()) {
      ++pos;
      if (pos < log.size() && log[pos] == '\n') ++pos;
    }
    // Cut before the search, so a separator that runs past column 80 is not recognised.
    kept.push_back(line.substr(0, 80));
    // Dropping the lines also restarts the count, so the limit of 150 applies to one call and not
    // to the whole log.
    if (kept.back().find(kSep) != std::string::npos) kept.clear();
    // Tested after a line is stored: an empty log therefore yields one empty line, while a final
    // line end adds none.
    if (atEnd() || kept.size() == 150) return kept;
  }
}

// Calls of lines of every length, separators where fills begin and end, some with text
// around them, CRs alone, and from a fixed seed.
std::string ManyCalls(unsigned seed, int calls, int longestCall) {
  // The standard fixes the output of mt19937 for a seed, and plain remainders are used instead of
  // library distributions, so a seed gives the same log everywhere.
  std::mt19937 random(seed);
  std::string log;
  for (int c = 0; c < calls; ++c) {
    // About one separator in four gets 0 to 44 dashes in front. From 41 on, the cut at 80 leaves
    // fewer than 40 asterisks, so such a line starts no call.
    const std::size_t before = random() % 4 == 0 ? random() % 45 : 0;
    log += std::string(before, '-') + kSep + std::string(random() % 3, '*') + "\r\n";
    // Gives 0 to longestCall - 1 lines. With 200 a call can pass the limit of 150 lines, with 12
    // it cannot by itself.
    const int lines = static_cast<int>(random() % static_cast<unsigned>(longestCall));
    for (int l = 0; l < lines; ++l) {
      const std::size_t length = random() % 8 == 0 ? random() % 300 : random() % 50;
      // Letters only, so no asterisk, CR or Ctrl-Z gets into a line by chance.
      for (std::size_t i = 0; i < length; ++i) log += static_cast<char>('a' + random() % 26);
      log += random() % 10 == 0 ? "\r" : "\r\n";
    }
  }
  return log;
}

TEST_F(CallerLogTest, ABigLogGivesWhatTheRulesGive) {
  // The lines kept are the rules' (the start is not looked at here).
  const LogCase cases[] = {
      {"many short calls", ManyCalls(1, 400, 12), {}, 0},
      {"calls of all lengths", ManyCalls(2, 60, 200), {}, 0},
      {"a Ctrl-Z among the calls", ManyCalls(3, 200, 12).insert(5000, "\x1A"), {}, 0},
      {"no line end at the end", ManyCalls(4, 100, 12) + "last", {}, 0},
  };
  for (bool share : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Label) + (share ? ", SHARE loaded" : ", no SHARE"));
      Fake().ShareLoaded = share;
      WriteFile(At(kLogFile), c.Content);
      // The expected lines are worked out from the content, which is why the cases leave Kept and
      // Start unfilled.
      EXPECT_EQ(ReadLog(), LatestCallByTheRules(c.Content));
      EXPECT_FALSE(share::IoPending());
    }
  }
}

TEST_F(CallerLogTest, ALongCallKeepsItsFirst150Lines) {
  std::string content = "before\r\n" + kSep + "\r\n";
  for (int i = 1; i <= 200; ++i) content += "L" + std::to_string(i) + "\r\n";
  content += kSep + "\r\nlater call\r\n";
  WriteFile(At(kLogFile), content);

  const std::vector<std::string> kept = ReadLog();
  // front and back below need a vector that is not empty.
  ASSERT_EQ(kept.size(), 150u);
  EXPECT_EQ(kept.front(), "L1");
  EXPECT_EQ(kept.back(), "L150");
}

TEST_F(CallerLogTest, AReaderThatAsksReadsTheRestOfALongCallOn) {
  // The call has 153 lines, three more than the array takes; these must come through the callback.
  const std::string call = "before\r\n" + kSep + "\r\n" + [] {
    std::string lines;
    for (int i = 1; i <= 153; ++i) lines += "L" + std::to_string(i) + "\r\n";
    return lines;
  }();
  // Numbers count within the call, its separator left out, so the first line beyond the array is
  // 151. LaterCall is true only where a separator can still be read: behind a Ctrl-Z it is past
  // the end of the text.
  const struct {
    const char* What;
    std::string After;  // what follows line 153 of the call
    uint64_t Lines;
    bool LaterCall;
    std::vector<uint64_t> Numbers;
  } cases[] = {
      {"to the end", "", 3, false, {151, 152, 153}},
      {"to the next separator", kSep + "\r\nnext\r\n", 3, true, {151, 152, 153}},
      {"a Ctrl-Z ends it", "\x1A" + kSep + "\r\n", 3, false, {151, 152, 153}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFile(At(kLogFile), call + c.After);
    share::TextFile log{};
    share::AssignSharedText(log, kLogPath);
    // ReadLatestCall works on a log that is already open, so this test opens and closes it instead
    // of using ReadLog.
    share::OpenTextForReading(log);
    ASSERT_EQ(share::IoResult(), 0);
    bbs::BeyondTheRun beyond;
    std::vector<uint64_t> numbers;
    std::vector<std::string> texts;
    beyond.EachLine = [&](uint64_t number, std::string_view line) {
      numbers.push_back(number);
      // The line is passed as a view, which owns no text, so a copy is kept for the comparison
      // after the read.
      texts.emplace_back(line);
    };
    int16_t count = 0;
    EXPECT_TRUE(bbs::ReadLatestCall(log, lines_, count, &beyond));
    share::CloseText(log);
    share::IoResult();
    EXPECT_EQ(count, 150);
    EXPECT_EQ(lines_[150], "L150");
    EXPECT_EQ(beyond.Lines, c.Lines);
    EXPECT_EQ(beyond.LaterCall, c.LaterCall);
    EXPECT_FALSE(beyond.Failed);
    EXPECT_EQ(numbers, c.Numbers);
    EXPECT_EQ(texts, (std::vector<std::string>{"L151", "L152", "L153"}));
  }
}

TEST_F(CallerLogTest, MissingLogWritesAPlainLineAndEndsWithCodeZero) {
  // Only the directory is made; the log itself is missing.
  MakeDirs(At("BBS/MWORK"));
  // The cursor and colour are set to unusual values to show that the message begins where the
  // cursor stands, in the current colour, and ends by moving to column 1 of the next row.
  platform::ConsoleGotoXY(5, 3);
  platform::ConsoleSetColor(11);

  EXPECT_EQ(ExitCodeOf([&] { ReadLog(); }), 0);
  const std::string message = std::string("Error opening file: ") + kLogPath + "!";
  EXPECT_EQ(ScreenRow(3), std::string(4, ' ') + message);
  EXPECT_EQ(platform::ConsoleCellAt(5, 3).Color, 11);
  EXPECT_EQ(platform::ConsoleWhereX(), 1);
  EXPECT_EQ(platform::ConsoleWhereY(), 4);
  EXPECT_EQ(ScreenRow(15), "");  // no countdown
}

// The call stays uncounted, so the run is no success.
TEST_F(CallerLogTest, LogLockedByAnotherNodeGivesReadErrorAndCodeOne) {
  WriteFile(At(kLogFile), kSep + "\r\nA\r\n");
  // The region starts at byte 0 and reaches far past the end of this short log, so it covers all
  // that the reader could ask for.
  auto other = HoldRegionInOtherProcess(kLogPath, 0, 999999999);
  ASSERT_NE(other, nullptr);
  platform::ConsoleGotoXY(1, 2);

  EXPECT_EQ(ExitCodeOf([&] { ReadLog(); }), 1);
  EXPECT_EQ(ScreenRow(2), std::string("Read error: ") + kLogPath + "!");
  EXPECT_EQ(platform::ConsoleWhereY(), 3);
  // The fixture's waiting key ends countdowns at once, so these sixty seconds are spent waiting
  // for the lock.
  EXPECT_EQ(OneSecondWaits(Fake()), 60);
  EXPECT_EQ(OpenHandlesTo(At(kLogFile)), 1);  // left for the end of the program to close
  other->Release();
  // The child returns 0 only when it opened the file and took the lock, so the failure above did
  // come from a held region.
  EXPECT_EQ(other->Wait(), 0);
}

TEST_F(CallerLogTest, WithoutShareALockedLogIsReadUnguarded) {
  WriteFile(At(kLogFile), kSep + "\r\nA\r\n");
  auto other = HoldRegionInOtherProcess(kLogPath, 0, 999999999);
  ASSERT_NE(other, nullptr);
  Fake().ShareLoaded = false;

  // The region is locked as in the test before, yet without SHARE the reader gets the text at once
  // and does not wait.
  EXPECT_EQ(ReadLog(), std::vector<std::string>{"A"});
  EXPECT_EQ(OneSecondWaits(Fake()), 0);
  other->Release();
  EXPECT_EQ(other->Wait(), 0);
}

}  // namespace
}  // namespace korvel::test
