// Lines read one after another with ReadLines: each line, AtEnd's answer and the buffer state
// when the line is handed over are what ReadLine followed by AtEnd give, so the same fills
// happen at the same points, also where lines cross fills, a CR ends one fill and its LF
// starts the next, a Ctrl-Z stands mid-fill, and lines run past the capacity.
#include "share/text_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "share/io_result.h"
#include "share/text_file.h"
#include "share_fixture.h"

namespace korvel::share {
namespace {

using test::WriteFile;

using TextLinesTest = test::ShareTest;

constexpr uint32_t kWholeFile = 999999999;

struct Step {
  std::string Line;
  bool AtEnd;
  uint16_t BufferPos;
  uint16_t BufferEnd;
  bool operator==(const Step&) const = default;
};

void PrintTo(const Step& s, std::ostream* os) {
  *os << "{\"" << s.Line << "\" (" << s.Line.size() << "), atEnd " << s.AtEnd << ", pos "
      << s.BufferPos << ", end " << s.BufferEnd << "}";
}

// The file opened the way the caller log opens it: shared and locked whole (read ahead), or
// ordinary and unlocked.
void Open(TextFile& f, TextDriver driver) {
  if (driver == TextDriver::Shared) {
    AssignSharedText(f, "LINES.TXT");
  } else {
    AssignText(f, "LINES.TXT");
  }
  OpenTextForReading(f);
  ASSERT_EQ(IoResult(), 0);
  if (driver == TextDriver::Shared) {
    ASSERT_EQ(platform::DosLockRegion(TextFileHandle(f), 0, kWholeFile), 0);
  }
}

// Up to `most` lines the plain way, stopping after the first that AtEnd follows with true.
std::vector<Step> ReadPlainly(TextDriver driver, std::size_t capacity, std::size_t most) {
  TextFile f;
  Open(f, driver);
  std::vector<Step> steps;
  while (steps.size() < most) {
    std::string line = ReadLine(f, capacity);
    const bool atEnd = AtEnd(f);
    steps.push_back({line, atEnd, f.BufferPos, f.BufferEnd});
    if (atEnd) break;
  }
  CloseText(f);
  EXPECT_EQ(IoResult(), 0);
  return steps;
}

std::vector<Step> ReadWithReadLines(TextDriver driver, std::size_t capacity, std::size_t most) {
  TextFile f;
  Open(f, driver);
  std::vector<Step> steps;
  ReadLines(f, capacity, [&](std::string_view line, bool atEnd) {
    steps.push_back({std::string(line), atEnd, f.BufferPos, f.BufferEnd});
    return !atEnd && steps.size() < most;
  });
  CloseText(f);
  EXPECT_EQ(IoResult(), 0);
  return steps;
}

// A file of many lines of every length around the fill size and the capacities, ended in all
// the ways a line can end, from a fixed seed.
std::string ManyLines(unsigned seed, bool withCtrlZ) {
  std::mt19937 random(seed);
  const std::size_t lengths[] = {0,   1,   38,  39,  40,  79,  80,  81, 125,
                                 126, 127, 128, 129, 254, 255, 256, 300};
  const char* ends[] = {"\r\n", "\r\n", "\r\n", "\r", "\n", "\r\r\n", "\n\r"};
  std::string text;
  while (text.size() < 6000) {
    const std::size_t length =
        random() % 3 == 0 ? lengths[random() % std::size(lengths)] : random() % 60;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 26);
    text += ends[random() % std::size(ends)];
  }
  if (withCtrlZ) text.insert(4000 + random() % 128, 1, '\x1A');
  return text;
}

TEST_F(TextLinesTest, HandsOverWhatReadLineAndAtEndGive) {
  const std::string a125(125, 'a');
  const std::string a126(126, 'a');
  struct Case {
    const char* Label;
    std::string Content;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one line without a line end", "abc"},
      {"CR LF are the last two bytes of the fill", a126 + "\r\nB\r\nC"},
      {"the CR ends the fill, its LF starts the next", a125 + "x\r" + "\nB\r\n"},
      {"the CR ends the fill, no LF follows", a125 + "x\r" + "B\r\n"},
      {"the LF ends the fill, one byte more in the next", a125 + "\r\n" + "B"},
      {"a line across three fills", "A\r\n" + std::string(300, 'b') + "\r\nC\r\n"},
      {"Ctrl-Z mid-fill",
       "A\r\nB\r\nC\x1A"
       "D\r\nE\r\n"},
      {"Ctrl-Z right after a line end",
       "A\r\n\x1A"
       "B\r\n"},
      {"Ctrl-Z first in the second fill", a126 + "\r\n\x1A"
                                                 "B\r\n"},
      {"the last line ends with the file", "A\r\n" + a126 + "\r\n"},
      {"a CR is the last byte of the file", "A\r\nB\r"},
      {"LF alone is part of the line", "A\nB\r\nC\n"},
      {"many lines", ManyLines(1, false)},
      {"many lines, other lengths", ManyLines(2, false)},
      {"many lines with a Ctrl-Z", ManyLines(3, true)},
  };
  for (TextDriver driver : {TextDriver::Ordinary, TextDriver::Shared}) {
    for (const Case& c : cases) {
      WriteFile(At("LINES.TXT"), c.Content);
      for (std::size_t capacity : {3, 40, 80, 127, 128, 255}) {
        SCOPED_TRACE(std::string(c.Label) + ", capacity " + std::to_string(capacity) +
                     (driver == TextDriver::Shared ? ", shared and locked" : ", ordinary"));
        const std::vector<Step> plain = ReadPlainly(driver, capacity, 100000);
        ASSERT_EQ(ReadWithReadLines(driver, capacity, 100000), plain);
        // Stopped early, it has read no further than the plain reads.
        const std::size_t half = (plain.size() + 1) / 2;
        ASSERT_EQ(ReadWithReadLines(driver, capacity, half), ReadPlainly(driver, capacity, half));
      }
    }
  }
}

// The handle goes bad while a line crosses a fill: the line ends with its buffered bytes and
// is handed over with the failure pending and AtEnd true, as ReadLine and AtEnd give them.
TEST_F(TextLinesTest, AFillFailingMidLineIsPendingWhenTheLineIsHandedOver) {
  WriteFile(At("LINES.TXT"), "A\r\n" + std::string(200, 'b') + "\r\nC\r\n");
  for (TextDriver driver : {TextDriver::Ordinary, TextDriver::Shared}) {
    SCOPED_TRACE(driver == TextDriver::Shared ? "shared" : "ordinary");
    TextFile f;
    Open(f, driver);
    std::vector<std::string> lines;
    std::vector<uint16_t> pending;
    ReadLines(f, 255, [&](std::string_view line, bool atEnd) {
      lines.emplace_back(line);
      pending.push_back(IoResult());
      if (lines.size() == 1) platform::DosClose(TextFileHandle(f));
      return !atEnd;
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"A", std::string(125, 'b')}));
    EXPECT_EQ(pending, (std::vector<uint16_t>{0, 6}));
    CloseText(f);  // the handle is gone already
    IoResult();
  }
}

}  // namespace
}  // namespace korvel::share
