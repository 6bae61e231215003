/*
 * Checks how `ResolveDisplayDir` picks a display directory from the node's NODE.DAT: the node's
 * own if the flag in the first record is set, the main one if it is zero or the record is cut
 * short. The tests write the file byte by byte, then see what happens when it is missing or when
 * another process holds part of it.
 */
#include "bbs/node_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_fixture.h"
#include "share/io_result.h"

namespace korvel::test {
namespace {

constexpr const char* kNodeFile = "BBS/NODE1/NODE.DAT";
const std::string kMainDisplay = "BBS\\DISPLAY\\";
const std::string kNodeDisplay = "BBS\\NODE1\\DISPLAY\\";

using NodeRecordTest = BoardTest;

struct NodeFileCase {
  const char* Label;
  std::size_t Size;
  uint8_t Fill;  // every byte of the file
  int FlagLow;   // byte 117, or -1 to keep the fill
  int FlagHigh;  // byte 118, or -1 to keep the fill
  std::string Expected;
};

// The flag is 16 bits with the low byte first, at offsets 117 and 118, so a high byte of 1 alone
// makes 256 and still selects the node's directory. The record counts only if all 256 bytes are
// there: in the 200-byte file the flag is present and 1, yet the main directory is chosen.
TEST_F(NodeRecordTest, DisplayFlagChoosesTheDirectory) {
  const NodeFileCase cases[] = {
      {"flag 0", 256, 0xFF, 0, 0, kMainDisplay},
      {"flag 1", 256, 0x00, 1, 0, kNodeDisplay},
      {"flag 256, only the high byte set", 256, 0x00, 0, 1, kNodeDisplay},
      {"only the first of several records counts", 768, 0xFF, 0, 0, kMainDisplay},
      {"10-byte file reads as flag 0", 10, 0xFF, -1, -1, kMainDisplay},
      {"118-byte file ends inside the flag", 118, 0xFF, 1, -1, kMainDisplay},
      {"a record short of 256 bytes is a failed read", 200, 0x00, 1, 0, kMainDisplay},
  };
  for (bool share : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Label) + (share ? ", SHARE loaded" : ", no SHARE"));
      Fake().ShareLoaded = share;
      std::vector<uint8_t> bytes(c.Size, c.Fill);
      // The size checks keep the write inside short files: one of 118 bytes ends at offset 117 and
      // has no high byte.
      if (c.FlagLow >= 0 && c.Size > 117) bytes[117] = static_cast<uint8_t>(c.FlagLow);
      if (c.FlagHigh >= 0 && c.Size > 118) bytes[118] = static_cast<uint8_t>(c.FlagHigh);
      WriteFile(At(kNodeFile), bytes);

      EXPECT_EQ(bbs::ResolveDisplayDir(kMainPath, kNodePath), c.Expected);
      // A short read is not reported, and nothing is left for the next file operation.
      EXPECT_FALSE(share::IoPending());
      EXPECT_EQ(OpenHandlesTo(At(kNodeFile)), 0);
    }
  }
}

TEST_F(NodeRecordTest, MissingNodeFileEndsOnTheFileErrorScreenAtOnce) {
  // The directory is made so that only the file itself is missing.
  MakeDirs(At("BBS/NODE1"));
  EXPECT_EQ(ExitCodeOf([] { bbs::ResolveDisplayDir(kMainPath, kNodePath); }), 1);
  EXPECT_EQ(ScreenRow(9), "ERROR Opening NODE.DAT!");
  EXPECT_EQ(OneSecondWaits(Fake()), 0);  // a missing file is not retried
}

struct HeldRegionCase {
  const char* Label;
  uint32_t Offset;
  uint32_t Length;
  bool Blocks;
};

// The lock covers exactly the first record. Holding byte 255 alone is enough to block it, while a
// lock that starts at byte 256 does not touch it.
TEST_F(NodeRecordTest, AnotherNodeHoldingTheRecordRegion) {
  const HeldRegionCase cases[] = {
      {"bytes 0 to 255", 0, 256, true},
      {"byte 255 alone", 255, 1, true},
      {"the second record, bytes 256 to 511", 256, 256, false},
  };
  std::vector<uint8_t> bytes(512, 0);
  // Sets the first record's flag, so the unblocked case returns the node's directory, which
  // neither an empty result nor the short-record answer could imitate.
  bytes[117] = 1;
  WriteFile(At(kNodeFile), bytes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    platform::ConsoleResetForTest();
    Fake().Delays.clear();
    auto other = HoldRegionInOtherProcess("BBS\\NODE1\\NODE.DAT", c.Offset, c.Length);
    ASSERT_NE(other, nullptr);

    std::string result;
    int code = ExitCodeOf([&] { result = bbs::ResolveDisplayDir(kMainPath, kNodePath); });
    if (c.Blocks) {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(ScreenRow(9), "ERROR Reading NODE.DAT!");
      // Sixty one-second attempts on the fake clock, and the file closed before the screen.
      EXPECT_EQ(OneSecondWaits(Fake()), 60);
      EXPECT_EQ(OpenHandlesTo(At(kNodeFile)), 0);
    } else {
      // -1 is what `ExitCodeOf` gives when the call returns without ending the run.
      EXPECT_EQ(code, -1);
      EXPECT_EQ(result, kNodeDisplay);
    }
    other->Release();
    EXPECT_EQ(other->Wait(), 0);
  }
}

}  // namespace
}  // namespace korvel::test
