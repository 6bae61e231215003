// Line reads where a line end, a cut or a Ctrl-Z meets the end of a buffer fill: what is
// delivered, and the buffer state after each read, which shows that the reading fills the
// buffer only when it has used every byte (one DOS read per fill, nothing read ahead).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "share/io_result.h"
#include "share/text_file.h"
#include "share_fixture.h"

namespace korvel::share {
namespace {

using test::WriteFile;

using TextFileFillsTest = test::ShareTest;

void OpenBoth(TextFile& f, TextDriver driver) {
  if (driver == TextDriver::Shared) {
    AssignSharedText(f, "FILLS.TXT");
  } else {
    AssignText(f, "FILLS.TXT");
  }
  OpenTextForReading(f);
}

struct FillRead {
  std::string Text;
  uint16_t BufferPos;  // right after the read, before AtEnd looks ahead
  uint16_t BufferEnd;
  bool AtEndAfter;
};

struct FillCase {
  const char* Label;
  std::string Content;
  std::size_t Capacity;
  std::vector<FillRead> Reads;
};

TEST_F(TextFileFillsTest, LinesMeetingTheEndOfAFill) {
  const std::string a126(126, 'a');
  const std::string a200(200, 'a');
  const FillCase cases[] = {
      // The CR LF are the last two bytes of the first fill: the next fill waits for AtEnd.
      {"LineEndsWithTheFill",
       a126 + "\r\nB\r\n",
       80,
       {{std::string(80, 'a'), 128, 128, false}, {"B", 3, 3, true}}},
      // The cut falls exactly on the end of the first fill; the rest is skipped in the second.
      {"CutAtTheEndOfAFill",
       a200 + "\r\nB",
       128,
       {{std::string(128, 'a'), 74, 75, false}, {"B", 0, 0, true}}},
      // A Ctrl-Z in the skipped rest of a cut line ends the data there.
      {"CtrlZInTheSkippedRest",
       "abcdef\x1Agh\r\nX\r\n",
       3,
       {{"abc", 6, 14, true}, {"", 6, 14, true}}},
      {"CtrlZInTheSecondFill", a200 + "\x1A\r\nB", 255, {{a200, 72, 76, true}}},
      {"CrIsTheLastByteOfTheFile", "A\r", 80, {{"A", 0, 0, true}}},
  };
  for (TextDriver driver : {TextDriver::Ordinary, TextDriver::Shared}) {
    for (const FillCase& c : cases) {
      SCOPED_TRACE(std::string(c.Label) +
                   (driver == TextDriver::Shared ? ", shared" : ", ordinary"));
      WriteFile(At("FILLS.TXT"), c.Content);
      TextFile f;
      OpenBoth(f, driver);
      ASSERT_EQ(IoResult(), 0);
      for (std::size_t i = 0; i < c.Reads.size(); ++i) {
        SCOPED_TRACE("read " + std::to_string(i + 1));
        const FillRead& r = c.Reads[i];
        EXPECT_EQ(ReadLine(f, c.Capacity), r.Text);
        EXPECT_EQ(f.BufferPos, r.BufferPos);
        EXPECT_EQ(f.BufferEnd, r.BufferEnd);
        EXPECT_EQ(AtEnd(f), r.AtEndAfter);
      }
      CloseText(f);
      EXPECT_EQ(IoResult(), 0);
    }
  }
}

// The handle goes bad while a line is half buffered: the line ends with the buffered bytes
// and the failure is pending, so the line after it is not started.
TEST_F(TextFileFillsTest, AFillFailingMidLineEndsTheLineThere) {
  WriteFile(At("FILLS.TXT"), "A\r\n" + std::string(200, 'b') + "\r\nC\r\n");
  for (TextDriver driver : {TextDriver::Ordinary, TextDriver::Shared}) {
    SCOPED_TRACE(driver == TextDriver::Shared ? "shared" : "ordinary");
    TextFile f;
    OpenBoth(f, driver);
    ASSERT_EQ(IoResult(), 0);
    EXPECT_EQ(ReadLine(f, 255), "A");
    platform::DosClose(TextFileHandle(f));
    EXPECT_EQ(ReadLine(f, 255), std::string(125, 'b'));
    EXPECT_TRUE(AtEnd(f));
    EXPECT_EQ(IoResult(), 6);
    EXPECT_EQ(ReadLine(f, 255), "");
    EXPECT_EQ(IoResult(), 6);
  }
}

}  // namespace
}  // namespace korvel::share
