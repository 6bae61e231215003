// Record files: whole records of a fixed size, positioned by record number.
#include "share/record_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "share/file_open_mode.h"
#include "share/io_result.h"
#include "share_fixture.h"
#include "support/refused_transfers.h"

namespace korvel::share {
namespace {

using test::ReadFile;
using test::WriteFile;

constexpr uint16_t kSize = 52;
using Record = std::array<uint8_t, kSize>;

// A record of one repeated byte, so a single letter tells which record was read and a shifted
// position shows as mixed bytes.
Record Filled(uint8_t value) {
  Record r;
  r.fill(value);
  return r;
}

std::string Bytes(const Record& r) { return std::string(r.begin(), r.end()); }

using RecordFileTest = test::ShareTest;

TEST_F(RecordFileTest, RecordsLieAtTheirNumberTimesTheRecordSize) {
  RecordFile f;
  AssignRecordFile(f, "DATA.DAT");
  CreateRecordFile(f, kSize, false);
  ASSERT_EQ(IoResult(), 0);
  ASSERT_TRUE(f.IsOpen);
  EXPECT_EQ(RecordCount(f), 0u);
  // No seek comes between these writes: each one moves the position on by a record, so they land
  // at 0, 52 and 104.
  for (uint8_t n : {0, 1, 2}) EXPECT_TRUE(WriteRecord(f, Filled('a' + n).data()));
  SeekRecord(f, 1);
  // Overwriting record 1 must leave both the count and its neighbours as they were.
  EXPECT_TRUE(WriteRecord(f, Filled('B').data()));
  EXPECT_EQ(RecordCount(f), 3u);

  Record got{};
  SeekRecord(f, 2);
  EXPECT_TRUE(ReadRecord(f, got.data()));
  EXPECT_EQ(got, Filled('c'));
  SeekRecord(f, 1);
  EXPECT_TRUE(ReadRecord(f, got.data()));
  EXPECT_EQ(got, Filled('B'));
  CloseRecordFile(f);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_FALSE(f.IsOpen);
  // The file is the bare records end to end, with no header and nothing between them.
  EXPECT_EQ(ReadFile(At("DATA.DAT")), Bytes(Filled('a')) + Bytes(Filled('B')) + Bytes(Filled('c')));
}

TEST_F(RecordFileTest, ATrailingFragmentIsNoRecordAndReadingItFails) {
  // 52 + 52 + 10 = 114 bytes, which count as two records.
  WriteFile(At("DATA.DAT"), Bytes(Filled('x')) + Bytes(Filled('y')) + std::string(10, 'z'));
  RecordFile f;
  AssignRecordFile(f, "DATA.DAT");
  OpenRecordFile(f, kSize, false);
  ASSERT_EQ(IoResult(), 0);
  EXPECT_EQ(RecordCount(f), 2u);
  Record got{};
  // Record 2 starts at byte 104 and finds only 10 bytes; records 3 and 100 start beyond the end.
  // The seek succeeds for all three, and only the read fails.
  for (uint32_t n : {2u, 3u, 100u}) {
    SCOPED_TRACE(n);
    SeekRecord(f, n);
    EXPECT_EQ(IoResult(), 0);
    EXPECT_FALSE(ReadRecord(f, got.data()));
    EXPECT_EQ(IoResult(), kDiskReadError);
  }
  // Writing at the end overwrites the fragment with a whole record.
  SeekRecord(f, 2);
  EXPECT_TRUE(WriteRecord(f, Filled('w').data()));
  EXPECT_EQ(RecordCount(f), 3u);
  CloseRecordFile(f);
  // The write at byte 104 covers the 10 stray bytes and ends at 156, so none of the fragment is
  // left.
  EXPECT_EQ(SizeOf(At("DATA.DAT")), 3u * kSize);
}

// The end of the file and a failure of the host both leave no record, and only the code
// tells them apart: a reader must not take the one for the other.
TEST_F(RecordFileTest, AFailedReadIsNoShortRecord) {
  WriteFile(At("DATA.DAT"), Bytes(Filled('x')) + std::string(10, 'z'));
  RecordFile f;
  AssignRecordFile(f, "DATA.DAT");
  OpenRecordFile(f, kSize, false);
  ASSERT_EQ(IoResult(), 0);
  Record got{};
  EXPECT_TRUE(ReadRecord(f, got.data()));  // record 0, whole
  EXPECT_EQ(IoResult(), 0);
  EXPECT_FALSE(ReadRecord(f, got.data()));  // the fragment
  EXPECT_TRUE(IsShortRecord(IoResult()));
  {
    // The block confines the failing reads to this step, so the close below meets no refusal.
    test::RefusedTransfers failing;
    failing.State().Code = platform::kGeneralFailure;
    failing.State().RefuseRead = [](int) { return true; };
    SeekRecord(f, 0);
    EXPECT_FALSE(ReadRecord(f, got.data()));
    // Asking for the code also clears it, so it is kept here for the two checks.
    const uint16_t code = IoResult();
    EXPECT_EQ(code, platform::kGeneralFailure);
    EXPECT_FALSE(IsShortRecord(code));
  }
  CloseRecordFile(f);
  EXPECT_EQ(IoResult(), 0);
}

TEST_F(RecordFileTest, OpenUsesTheProgramWideOpenMode) {
  WriteFile(At("DATA.DAT"), Bytes(Filled('x')));
  struct Case {
    uint8_t Mode;
    bool Reads;
    bool Writes;
  };
  // The access part of the mode decides what gets through: 0 reads, 1 writes, 2 does both. 66 is
  // 64 + 2 and transfers just as 2 does.
  for (const Case& c :
       {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}, Case{66, true, true}}) {
    SCOPED_TRACE(int{c.Mode});
    // The mode is program-wide and takes effect at the open, so it has to be set before that.
    FileOpenMode() = c.Mode;
    RecordFile f;
    AssignRecordFile(f, "DATA.DAT");
    OpenRecordFile(f, kSize, true);
    ASSERT_EQ(IoResult(), 0);
    Record got{};
    EXPECT_EQ(ReadRecord(f, got.data()), c.Reads);
    // Besides checking the read, this takes its code, so that a refused read does not count
    // against the write below.
    EXPECT_EQ(IoResult() == 0, c.Reads);
    SeekRecord(f, 0);
    // Writes the bytes that are already there, so every mode finds the same file.
    EXPECT_EQ(WriteRecord(f, Filled('x').data()), c.Writes);
    EXPECT_EQ(IoResult() == 0, c.Writes);
    CloseRecordFile(f);
    EXPECT_EQ(IoResult(), 0);
  }
}

TEST_F(RecordFileTest, CreateCutsAnExistingFile) {
  WriteFile(At("DATA.DAT"), std::string(500, 'o'));
  RecordFile f;
  AssignRecordFile(f, "DATA.DAT");
  CreateRecordFile(f, kSize, true);
  ASSERT_EQ(IoResult(), 0);
  EXPECT_EQ(RecordCount(f), 0u);
  CloseRecordFile(f);
  EXPECT_EQ(SizeOf(At("DATA.DAT")), 0u);
}

// Unlike CreateRecordFile, which empties an existing file, this call must fail and leave its bytes
// untouched.
TEST_F(RecordFileTest, CreateNewRefusesAnExistingFileAndLeavesItAlone) {
  WriteFile(At("DATA.DAT"), "keep");
  RecordFile f;
  AssignRecordFile(f, "DATA.DAT");
  CreateNewRecordFile(f, kSize, true);
  EXPECT_EQ(IoResult(), platform::kFileExists);
  EXPECT_FALSE(f.IsOpen);
  EXPECT_EQ(ReadFile(At("DATA.DAT")), "keep");

  // The refused create left f closed, so the same variable can be bound to another name.
  AssignRecordFile(f, "NEW.DAT");
  CreateNewRecordFile(f, kSize, true);
  ASSERT_EQ(IoResult(), 0);
  EXPECT_TRUE(f.IsOpen);
  EXPECT_TRUE(WriteRecord(f, Filled('n').data()));
  CloseRecordFile(f);
  EXPECT_EQ(SizeOf(At("NEW.DAT")), kSize);
}

TEST_F(RecordFileTest, AFailedOpenLeavesTheFileClosedWithTheDosCode) {
  struct Case {
    const char* Name;
    uint16_t Code;
  };
  // DOS tells a missing file, 2, from a missing directory on the way to it, 3.
  for (const Case& c : {Case{"MISSING.DAT", 2}, Case{"NODIR\\MISSING.DAT", 3}}) {
    SCOPED_TRACE(c.Name);
    RecordFile f;
    AssignRecordFile(f, c.Name);
    OpenRecordFile(f, kSize, false);
    EXPECT_EQ(IoResult(), c.Code);
    EXPECT_FALSE(f.IsOpen);
    EXPECT_EQ(FileHandle(f), platform::kNoHandle);
  }
}

// The code is taken after each call; otherwise a 103 left by one call could hide that the next one
// set none.
TEST_F(RecordFileTest, EveryTransferOnAFileNotOpenFailsWith103) {
  RecordFile f;
  AssignRecordFile(f, "DATA.DAT");
  Record r{};
  SeekRecord(f, 0);
  EXPECT_EQ(IoResult(), kFileNotOpen);
  EXPECT_FALSE(ReadRecord(f, r.data()));
  EXPECT_EQ(IoResult(), kFileNotOpen);
  EXPECT_FALSE(WriteRecord(f, r.data()));
  EXPECT_EQ(IoResult(), kFileNotOpen);
  // The count is 0 as for an empty file, so only the code tells the two apart.
  EXPECT_EQ(RecordCount(f), 0u);
  EXPECT_EQ(IoResult(), kFileNotOpen);
  CloseRecordFile(f);
  EXPECT_EQ(IoResult(), kFileNotOpen);
}

TEST_F(RecordFileTest, TransfersGoOnWhileAnEarlierFailureIsPending) {
  WriteFile(At("DATA.DAT"), Bytes(Filled('x')));
  RecordFile f;
  AssignRecordFile(f, "DATA.DAT");
  OpenRecordFile(f, kSize, false);
  ASSERT_EQ(IoResult(), 0);
  // A pending code does not block the read that follows: it still brings the record.
  SetIoResult(5);
  Record got{};
  EXPECT_TRUE(ReadRecord(f, got.data()));
  EXPECT_EQ(got, Filled('x'));
  CloseRecordFile(f);
}

TEST_F(RecordFileTest, APositionBeyondFourGigabytesIsASeekError) {
  RecordFile f;
  AssignRecordFile(f, "DATA.DAT");
  CreateRecordFile(f, kSize, false);
  ASSERT_EQ(IoResult(), 0);
  // This number times 52 does not fit in 32 bits, and the seek must report that instead of
  // wrapping to a low position.
  SeekRecord(f, 0xFFFFFFFFu);
  EXPECT_EQ(IoResult(), 25);
  // The highest record whose start still fits: 4294967295 / 52 = 82595524, which starts at byte
  // 4294967248. It lies far past the end of the empty file, and that is no seek error.
  SeekRecord(f, 0xFFFFFFFFu / kSize);
  EXPECT_EQ(IoResult(), 0);
  CloseRecordFile(f);
}

// Where region locks are mandatory, a record transfer that meets bytes another node holds
// locked is refused with 33 until that node lets go: it is retried like a busy lock.
TEST_F(RecordFileTest, ATransferRefusedByAnotherNodesLockIsRetriedLikeABusyLock) {
  struct Case {
    const char* What;
    bool Write;
    int Refusals;  // the first this many attempts are refused
    bool ShareLoaded;
    bool Done;
    int Attempts;
    int Waits;
    uint16_t Result;
  };
  // There are at most 60 attempts with a wait after each refusal: 59 refusals take 59 waits and
  // the 60th attempt succeeds, while a lasting refusal takes 60 waits, the last one after the
  // final attempt. Without SHARE the first refusal stands and nothing waits.
  const Case cases[] = {
      {"a read refused once", false, 1, true, true, 2, 1, 0},
      {"a write refused once", true, 1, true, true, 2, 1, 0},
      {"a read refused 59 times", false, 59, true, true, 60, 59, 0},
      {"a read refused throughout", false, 1000, true, false, 60, 60, 33},
      {"a write refused throughout", true, 1000, true, false, 60, 60, 33},
      {"without SHARE one attempt", false, 1000, false, false, 1, 0, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFile(At("DATA.DAT"), Bytes(Filled('a')) + Bytes(Filled('b')));
    Fake().ShareLoaded = c.ShareLoaded;
    // Each case compares the whole list of waits, so those of the case before have to go.
    Fake().Delays.clear();
    RecordFile f;
    AssignRecordFile(f, "DATA.DAT");
    OpenRecordFile(f, kSize, false);
    ASSERT_EQ(IoResult(), 0);
    SeekRecord(f, 1);
    ASSERT_EQ(IoResult(), 0);

    // Put in place only after the open and the seek, so the counts cover just the transfer under
    // test.
    test::RefusedTransfers refused;
    // Attempts are numbered from 1, so Refusals = 1 refuses the first and lets the second through.
    auto refuse = [&](int attempt) { return attempt <= c.Refusals; };
    Record got{};
    bool done = false;
    if (c.Write) {
      refused.State().RefuseWrite = refuse;
      done = WriteRecord(f, Filled('W').data());
    } else {
      refused.State().RefuseRead = refuse;
      done = ReadRecord(f, got.data());
    }
    EXPECT_EQ(done, c.Done);
    EXPECT_EQ(c.Write ? refused.State().Writes : refused.State().Reads, c.Attempts);
    // Each wait lasts 1000 ms, and a case without waits expects an empty list.
    EXPECT_EQ(Fake().Delays, std::vector<uint32_t>(c.Waits, 1000));
    EXPECT_EQ(IoResult(), c.Result);
    if (c.Done && !c.Write) {
      EXPECT_EQ(got, Filled('b'));
    }
    CloseRecordFile(f);
    IoResult();
    // Only a write that got through changes record 1. Both records are compared, so a retry that
    // had moved on from byte 52 would show.
    const std::string second = c.Done && c.Write ? Bytes(Filled('W')) : Bytes(Filled('b'));
    EXPECT_EQ(ReadFile(At("DATA.DAT")), Bytes(Filled('a')) + second) << "the record in its place";
  }
}

TEST_F(RecordFileTest, BindingKeepsTheFirst79CharactersOfTheName) {
  const std::string name(90, 'r');
  RecordFile f;
  AssignRecordFile(f, name);
  // The name is cut when it is bound, before a file of that name is looked for or made.
  EXPECT_EQ(f.Name, name.substr(0, 79));
  EXPECT_FALSE(f.IsOpen);
  CreateRecordFile(f, kSize, false);
  ASSERT_EQ(IoResult(), 0);
  CloseRecordFile(f);
  // The file on disk has the shortened name too, so names alike in their first 79 characters mean
  // the same file.
  EXPECT_TRUE(std::filesystem::exists(At(name.substr(0, 79))));
}

}  // namespace
}  // namespace korvel::share
