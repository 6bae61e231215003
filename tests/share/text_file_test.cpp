// Text files: the line rules, the 128-byte buffer, the pending I/O result, and where the
// ordinary and the shared driver differ.
#include "share/text_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_files.h"
#include "share/file_open_mode.h"
#include "share/io_result.h"
#include "share_fixture.h"

namespace korvel::share {
namespace {

using test::ChildProcess;
using test::HoldFile;
using test::Holds;
using test::ReadFile;
using test::WriteFile;

// The driver is chosen once, when the file is bound to a name. The open, read, write and close
// calls after that are the same for both, so a test body needs no further branch.
void Assign(TextFile& f, std::string_view name, TextDriver driver) {
  if (driver == TextDriver::Shared) {
    AssignSharedText(f, name);
  } else {
    AssignText(f, name);
  }
}

// Gives the suffix of each generated test name. GoogleTest accepts only letters, digits and
// underscores there, and the suffixes must differ.
std::string DriverName(const ::testing::TestParamInfo<TextDriver>& info) {
  return info.param == TextDriver::Shared ? "Shared" : "Ordinary";
}

// Every TEST_P on this fixture runs once per driver. The ASSERT in an open helper returns only
// from the helper, so a test goes on after a failed open, with the failure recorded. Reading
// IoResult there also clears it, so the test body starts with nothing pending.
class TextFileTest : public test::ShareTest, public ::testing::WithParamInterface<TextDriver> {
 protected:
  void OpenForReading(TextFile& f, std::string_view name) {
    Assign(f, name, GetParam());
    OpenTextForReading(f);
    ASSERT_EQ(IoResult(), 0);
  }
  void OpenForWriting(TextFile& f, std::string_view name) {
    Assign(f, name, GetParam());
    OpenTextForWriting(f);
    ASSERT_EQ(IoResult(), 0);
  }
};

INSTANTIATE_TEST_SUITE_P(BothDrivers, TextFileTest,
                         ::testing::Values(TextDriver::Ordinary, TextDriver::Shared), DriverName);

// AtEndBefore is AtEnd's answer before the first read. Reads may go on past the end of the data,
// where each further read must give an empty line and no error.
struct LineCase {
  const char* Label;
  std::string Content;
  std::size_t Capacity;
  bool AtEndBefore;
  // Each ReadLine in turn: the text it delivers and what AtEnd answers after it.
  std::vector<std::pair<std::string, bool>> Reads;
};

std::vector<LineCase> LineCases() {
  const std::string hundred(100, 'h');
  // 300 bytes exceed the largest capacity used here, 255, and need three fills of 128 bytes (128 +
  // 128 + 44).
  const std::string tooLong(300, 'L');
  // Only a CR or the end of the data ends a line. So "one\ntwo\nthree\n" cut at 5 gives "one\nt",
  // and the skipped rest runs to the end of the file. In the split case 127 letters and the CR
  // fill the 128 bytes, and the LF must still be skipped as the first byte of the next fill. The
  // Ctrl-Z literal is written in two pieces because "CD" would otherwise be read as more digits of
  // the hex escape.
  return {
      {"EmptyFile", "", 80, true, {{"", true}, {"", true}}},
      {"LastLineWithoutLineEnd",
       "ONE\r\nTWO",
       80,
       false,
       {{"ONE", false}, {"TWO", true}, {"", true}}},
      {"CtrlZMidLineEndsTheData",
       "AB\x1A"
       "CD\r\nEF\r\n",
       80,
       false,
       {{"AB", true}, {"", true}}},
      {"CtrlZRightAfterCr", "A\r\x1A\nB\r\n", 80, false, {{"A", true}, {"", true}}},
      {"LfOnlyLinesAreOneLine", "one\ntwo\nthree\n", 80, false, {{"one\ntwo\nthree\n", true}}},
      {"LfOnlyLinesCutAtCapacity", "one\ntwo\nthree\n", 5, false, {{"one\nt", true}, {"", true}}},
      {"LongLineCutThenNextLine",
       hundred + "\r\nNEXT\r\n",
       80,
       false,
       {{std::string(80, 'h'), false}, {"NEXT", true}}},
      {"LineOfExactlyCapacity", "abc\r\nd", 3, false, {{"abc", false}, {"d", true}}},
      {"CrOnlyLines", "A\rB\rC", 80, false, {{"A", false}, {"B", false}, {"C", true}}},
      {"OnlyOneLfIsSkippedAfterCr", "A\r\n\nB", 80, false, {{"A", false}, {"\nB", true}}},
      {"EmptyLines", "\r\n\r\n", 80, false, {{"", false}, {"", true}}},
      {"CrLfSplitAcrossBufferFills",
       std::string(127, 'a') + "\r\nB",
       255,
       false,
       {{std::string(127, 'a'), false}, {"B", true}}},
      {"LineLongerThanTheBuffer",
       tooLong + "\r\nX\r\n",
       255,
       false,
       {{std::string(255, 'L'), false}, {"X", true}}},
      {"Cp437BytesPassUnchanged", "\xB0\xB1\xDB\xFF\r\n", 80, false, {{"\xB0\xB1\xDB\xFF", true}}},
  };
}

// AtEnd is asked between the reads because it may have to look ahead, past an LF or into a new
// fill, and must not lose a byte of the next line by doing so.
TEST_P(TextFileTest, ReadsLinesByTheLineRules) {
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.Label);
    WriteFile(At("LINES.TXT"), c.Content);
    TextFile f;
    OpenForReading(f, "LINES.TXT");
    EXPECT_EQ(AtEnd(f), c.AtEndBefore);
    for (std::size_t i = 0; i < c.Reads.size(); ++i) {
      SCOPED_TRACE("read " + std::to_string(i + 1));
      EXPECT_EQ(ReadLine(f, c.Capacity), c.Reads[i].first);
      EXPECT_EQ(AtEnd(f), c.Reads[i].second);
    }
    CloseText(f);
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(f.State, TextState::Closed);
  }
}

TEST_P(TextFileTest, WrittenTextLeavesInWholeBuffersAndTheRestAtTheClose) {
  TextFile f;
  OpenForWriting(f, "OUT.TXT");
  // Lines of 1000 bytes with their line ends: the buffer fills in the 62nd and 123rd line.
  const std::string line(998, 'w');
  // Enough lines to get past the second full buffer and still leave a part-filled one for the
  // close.
  const std::size_t lines = 130;
  std::vector<uint64_t> sizes;
  for (std::size_t i = 0; i < lines; ++i) {
    WriteLine(f, line);
    sizes.push_back(SizeOf(At("OUT.TXT")));
  }
  // Nothing reaches the file before the buffer is full, then the buffer's bytes exactly.
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t handedOver = (i + 1) * 1000;
    // The division rounds down to whole buffers: 61 lines give 0, the 62nd gives one buffer and
    // the 123rd two. A line that straddles the boundary is split, its tail staying in memory.
    EXPECT_EQ(sizes[i], handedOver / kTextWriteGather * kTextWriteGather) << "line " << i + 1;
  }
  CloseText(f);
  EXPECT_EQ(IoResult(), 0);
  std::string expected;
  for (std::size_t i = 0; i < lines; ++i) expected += line + "\r\n";
  // The close writes the rest and no Ctrl-Z after it.
  EXPECT_EQ(ReadFile(At("OUT.TXT")), expected);
}

TEST_P(TextFileTest, AFlushWritesTheTextHeldAndTheFileStaysOpen) {
  TextFile f;
  OpenForWriting(f, "OUT.TXT");
  WriteLine(f, "first");
  EXPECT_EQ(SizeOf(At("OUT.TXT")), 0u);
  FlushText(f);
  EXPECT_EQ(IoResult(), 0);
  // Five letters and the CR LF make 7 bytes.
  EXPECT_EQ(SizeOf(At("OUT.TXT")), 7u);  // the file is held open: its size shows the write
  FlushText(f);                          // nothing held: nothing written
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(SizeOf(At("OUT.TXT")), 7u);
  WriteLine(f, "second");
  CloseText(f);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(ReadFile(At("OUT.TXT")), "first\r\nsecond\r\n");
}

TEST_P(TextFileTest, OpeningForWritingCutsAnExistingFile) {
  WriteFile(At("OLD.TXT"), std::string(1000, 'o'));
  TextFile f;
  OpenForWriting(f, "OLD.TXT");
  // Checked before any write, so it is the open itself that empties the file, not the close.
  EXPECT_EQ(SizeOf(At("OLD.TXT")), 0u);
  WriteLine(f, "new");
  CloseText(f);
  EXPECT_EQ(ReadFile(At("OLD.TXT")), "new\r\n");
}

TEST_P(TextFileTest, APendingResultBlocksReadsUntilItIsRead) {
  WriteFile(At("IN.TXT"), "FIRST\r\nSECOND\r\n");
  TextFile f;
  OpenForReading(f, "IN.TXT");
  // Sets a pending result without a real failure, so the file itself stays good and can be read on
  // once the result is taken.
  SetIoResult(5);
  EXPECT_EQ(ReadLine(f, 80), "");
  EXPECT_TRUE(AtEnd(f));  // so a loop that looks only at AtEnd still ends
  EXPECT_EQ(IoResult(), 5);
  // Nothing was taken while the result was pending.
  EXPECT_FALSE(AtEnd(f));
  EXPECT_EQ(ReadLine(f, 80), "FIRST");
  EXPECT_EQ(ReadLine(f, 80), "SECOND");
  CloseText(f);
  EXPECT_EQ(IoResult(), 0);
}

// The pending result belongs to the program, not to one file: a failed open of one file stops
// writes to another. Text written meanwhile is lost rather than queued, and reading IoResult lets
// later writes through again.
TEST_P(TextFileTest, APendingResultBlocksWritesUntilItIsRead) {
  TextFile f;
  OpenForWriting(f, "OUT.TXT");
  WriteLine(f, "kept");
  TextFile missing;
  Assign(missing, "MISSING.TXT", GetParam());
  OpenTextForReading(missing);  // leaves 2 pending
  WriteLine(f, "dropped");
  WriteLine(f, "dropped too");
  EXPECT_EQ(IoResult(), 2);
  WriteLine(f, "after");
  CloseText(f);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(ReadFile(At("OUT.TXT")), "kept\r\nafter\r\n");
}

TEST_P(TextFileTest, AFailedFillEndsTheLineAndAReadingLoopStillEnds) {
  WriteFile(At("IN.TXT"), "A\r\nB\r\nC\r\n");
  TextFile f;
  OpenForReading(f, "IN.TXT");
  platform::DosClose(TextFileHandle(f));  // the handle goes bad under the text file
  int reads = 0;
  // AtEnd needs the first fill, which fails, so it answers true before any line is read. The limit
  // of 10 only keeps the test from hanging if that rule breaks.
  while (!AtEnd(f) && reads < 10) {
    ReadLine(f, 80);
    ++reads;
  }
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(IoResult(), 6);
  // The failure is not remembered once its result has been read: the next read tries the handle
  // again and gets a fresh 6.
  EXPECT_EQ(ReadLine(f, 80), "");
  EXPECT_EQ(IoResult(), 6);
}

TEST_P(TextFileTest, AFailedDrainDropsTheTextAndEveryLaterWrite) {
  TextFile f;
  OpenForWriting(f, "OUT.TXT");
  WriteLine(f, std::string(98, 'a'));  // 100 bytes with the line end
  platform::DosClose(TextFileHandle(f));
  // 100 bytes are held already, and this line adds kTextWriteGather - 102 letters and 2 bytes of
  // line end. That fills the buffer to the last byte, so the drain happens within this call.
  WriteLine(f, std::string(kTextWriteGather - 102, 'b'));  // the buffer fills and its drain fails
  // IoPending looks without clearing. The result has to stay pending here so that the next write
  // is dropped and 6 can still be read after it.
  EXPECT_TRUE(IoPending());
  WriteLine(f, "never");
  EXPECT_EQ(IoResult(), 6);
  CloseText(f);  // nothing left to write; the close itself fails on the bad handle
  EXPECT_EQ(IoResult(), 6);
  EXPECT_EQ(f.State, TextState::Closed);
  EXPECT_EQ(SizeOf(At("OUT.TXT")), 0u);
}

TEST_P(TextFileTest, AFailedFlushDropsTheTextHeld) {
  TextFile f;
  OpenForWriting(f, "OUT.TXT");
  WriteLine(f, "held");
  // Closing the DOS handle directly leaves the text file's own state open, so the flush still
  // tries to write and meets the bad handle.
  platform::DosClose(TextFileHandle(f));
  FlushText(f);
  EXPECT_EQ(IoResult(), 6);
  CloseText(f);  // the text is not tried again; the close fails on the bad handle
  EXPECT_EQ(IoResult(), 6);
  EXPECT_EQ(SizeOf(At("OUT.TXT")), 0u);
}

// Code 2 is DOS for file not found and 3 for path not found. A missing name cannot fail when
// writing, since the open creates it, so the writing case needs a missing directory.
TEST_P(TextFileTest, AFailedOpenLeavesTheFileClosedWithTheDosCode) {
  struct Case {
    const char* Name;
    bool ForWriting;
    uint16_t Code;
  };
  for (const Case& c : {Case{"MISSING.TXT", false, 2}, Case{"NODIR\\MISSING.TXT", false, 3},
                        Case{"NODIR\\NEW.TXT", true, 3}}) {
    SCOPED_TRACE(c.Name);
    TextFile f;
    Assign(f, c.Name, GetParam());
    if (c.ForWriting) {
      OpenTextForWriting(f);
    } else {
      OpenTextForReading(f);
    }
    EXPECT_EQ(IoResult(), c.Code);
    EXPECT_EQ(f.State, TextState::Closed);
    EXPECT_EQ(TextFileHandle(f), platform::kNoHandle);
  }
}

// The codes are the Pascal run-time ones: 103 file not open, 104 not open for input, 105 not open
// for output. Each is read before the next call, because a result still pending would block that
// call and hide its own code.
TEST_P(TextFileTest, OperationsOnAFileNotOpenTheRightWayFail) {
  WriteFile(At("IN.TXT"), "x\r\n");
  TextFile closed, input, output;
  Assign(closed, "IN.TXT", GetParam());
  OpenForReading(input, "IN.TXT");
  OpenForWriting(output, "OUT.TXT");

  ReadLine(closed, 80);
  EXPECT_EQ(IoResult(), 103);
  EXPECT_TRUE(AtEnd(closed));
  EXPECT_EQ(IoResult(), 103);
  CloseText(closed);
  EXPECT_EQ(IoResult(), 103);
  WriteLine(input, "x");
  EXPECT_EQ(IoResult(), 105);
  ReadLine(output, 80);
  EXPECT_EQ(IoResult(), 104);

  CloseText(input);
  CloseText(output);
  // The refused calls have left both open files usable, so they close without an error.
  EXPECT_EQ(IoResult(), 0);
}

TEST_P(TextFileTest, BindingKeepsTheFirst79CharactersOfTheName) {
  const std::string name = std::string(75, 'n') + "ABCDEFGHIJKLMNO";  // 90 characters
  TextFile f;
  Assign(f, name, GetParam());
  // The first 79 characters are the 75 n's and "ABCD". The open below then uses the cut name, so
  // the file appears under that name and not under the full one.
  EXPECT_EQ(std::string(f.Name), name.substr(0, 79));
  EXPECT_EQ(f.State, TextState::Closed);
  EXPECT_EQ(TextFileHandle(f), platform::kNoHandle);
  OpenTextForWriting(f);
  ASSERT_EQ(IoResult(), 0);
  CloseText(f);
  EXPECT_TRUE(std::filesystem::exists(At(name.substr(0, 79))));
  EXPECT_FALSE(std::filesystem::exists(At(name)));
}

TEST_P(TextFileTest, ShortNamesAreKeptWholeAndNoFileIsTouchedByBinding) {
  TextFile f;
  Assign(f, "BULLETIN.BBS", GetParam());
  EXPECT_STREQ(f.Name, "BULLETIN.BBS");
  EXPECT_FALSE(std::filesystem::exists(At("BULLETIN.BBS")));
}

using TextDriverTest = test::ShareTest;

// The shared driver opens with the program-wide open-mode byte and takes part in sharing;
// the ordinary one opens read-only and ignores what other processes hold.
TEST_F(TextDriverTest, OnlyTheSharedDriverMeetsAnotherProcessesSharingMode) {
  WriteFile(At("LOG.TXT"), "line\r\n");
  ChildProcess holder(HoldFile("LOG.TXT", platform::kAccessRead | platform::kShareDenyWrite));
  // The other process must hold the file before the first open, or the refusals expected below
  // would depend on timing.
  ASSERT_TRUE(Holds(holder));

  struct Case {
    TextDriver Driver;
    uint8_t Mode;
    uint16_t Code;
  };
  // The holder reads and denies writing. Mode 64 asks to read and denies nothing, so it gets in.
  // Modes 66 and 2 both ask for read and write access and are refused with 5, access denied. The
  // ordinary driver succeeds even with 66 set, as it does not use the byte.
  for (const Case& c : {Case{TextDriver::Shared, 64, 0}, Case{TextDriver::Shared, 66, 5},
                        Case{TextDriver::Shared, 2, 5}, Case{TextDriver::Ordinary, 66, 0}}) {
    // The mode is widened to int because a uint8_t would be printed as a character.
    SCOPED_TRACE(testing::Message()
                 << (c.Driver == TextDriver::Shared ? "shared " : "ordinary ") << int{c.Mode});
    FileOpenMode() = c.Mode;
    TextFile f;
    Assign(f, "LOG.TXT", c.Driver);
    OpenTextForReading(f);
    EXPECT_EQ(IoResult(), c.Code);
    if (c.Code == 0) {
      EXPECT_EQ(ReadLine(f, 80), "line");
      CloseText(f);
      EXPECT_EQ(IoResult(), 0);
    }
  }
}

TEST_F(TextDriverTest, OrdinaryReadingHandleIsReadOnly) {
  WriteFile(At("IN.TXT"), "x\r\n");
  // Mode 2 asks for read and write access. If the ordinary driver followed it, the write below
  // would succeed instead of returning 5.
  FileOpenMode() = 2;
  TextFile f;
  AssignText(f, "IN.TXT");
  OpenTextForReading(f);
  ASSERT_EQ(IoResult(), 0);
  uint16_t done = 0;
  const uint8_t byte = 'y';
  EXPECT_EQ(platform::DosWrite(TextFileHandle(f), &byte, 1, done), 5);
  CloseText(f);
}

}  // namespace
}  // namespace korvel::share
