// The bulletin pass beside other nodes: records that change or appear while a pass runs,
// and locks that another process holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bulletin/bulletin_fixture.h"
#include "platform/dos_files.h"
#include "share/record_file.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "support/child_process.h"
#include "usage/door_data_file.h"
#include "usage/door_record_span.h"

namespace korvel::bulletin {
namespace {

using namespace expect;

void OverwriteHostFile(const std::string& path, std::size_t at, const std::string& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(at));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Between the pass's read of a record it purges and its rewrite, another node changes the
// record (here straight on disk, while the pass reads the date for that record).
TEST_F(BulletinPassTest, PurgeKeepsWhatAnotherNodeWroteMeanwhile) {
  const std::string fresh = AgedRecord("Fresh", 0);
  const std::string stale = AgedRecord("Stale", 30);
  const std::string deletedSlot = Purged(AgedRecord("Gone", 30));
  const std::string usedAgain = RecordBytes("Stale", 3, kToday, 17);
  const std::string newDoor = RecordBytes("Newcomer", 1, kToday, 4);
  struct Case {
    const char* What;
    std::string Before, Meanwhile, After;
  } cases[] = {
      {"nothing", stale, "", Purged(stale)},
      {"a use recorded", stale, usedAgain, usedAgain},
      {"purged by another node", stale, Purged(stale), Purged(stale)},
      {"deleted slot reused for a new door", deletedSlot, newDoor, newDoor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteData({fresh, c.Before, fresh});
    fake_.State().DateReads = 0;
    fake_.State().OnDateRead = [&](test::FakeServicesState& s) {
      if (s.DateReads == 2 && !c.Meanwhile.empty())
        OverwriteHostFile(dir_.At("KORVEL.DAT"), 52, c.Meanwhile);
    };
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_EQ(Data(), fresh + c.After + fresh);
    std::vector<std::string> lines = Lines(AsciiBulletin());
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(RowName(lines[6]), "<deleted>") << "the row shows the record as it was aged";
  }
}

// A record that can no longer be read whole when it is to be marked is not written back.
TEST_F(BulletinPassTest, PurgeDoesNotRecreateARecordThatIsGone) {
  WriteData({AgedRecord("Fresh", 0), AgedRecord("Stale", 30)});
  fake_.State().OnDateRead = [&](test::FakeServicesState& s) {
    if (s.DateReads == 2) std::filesystem::resize_file(dir_.At("KORVEL.DAT"), 52 + 26);
  };
  Run();
  EXPECT_EQ(Data().size(), 52u + 26u);
}

// A real second node records a use of the door while this node's pass is about to purge it.
// Both bulletins show the record as the pass read and aged it.
TEST_F(BulletinPassTest, UseRecordedByAnotherProcessSurvivesThePurge) {
  WriteData({AgedRecord("Chess", 30), AgedRecord("Go", 1)});
  RunWhileAnotherNodeRecords("Chess", 10);

  EXPECT_EQ(DataRecord(0), RecordBytes("Chess", 3, kToday, 20));
  std::vector<std::string> ascii = Lines(AsciiBulletin());
  ASSERT_EQ(ascii.size(), 9u);
  EXPECT_EQ(RowName(ascii[5]), "<deleted>");
  ExpectAnsiShowsAscii();
}

// Another node: records a use of one of the doors (args) each time it is released, the n-th
// time the door n * 7 modulo their number, so that it reaches records before and after the
// one the pass is at; signals after each. The last arg is the number of uses to record.
KORVEL_CHILD_BODY(RecordUsesWhenReleased) {
  test::FakeServicesState& fake = test::FakeServicesInChild();
  fake.KeyWaiting = true;
  fake.Date = kToday;
  platform::ConsoleResetForTest();
  const std::size_t doors = args.size() - 1;
  const int uses = std::stoi(args.back());
  for (int n = 0; n < uses; ++n) {
    self.WaitForRelease();
    usage::RecordDoorUse(args[(static_cast<std::size_t>(n) * 7) % doors], 5);
    self.Signal();
  }
  return 0;
}

// On a busy board both bulletins of one run list the same records with the same figures: a
// second node counts a use of another record between every two records of the pass, over two
// spans of records and many pages, and each row shows the record as it was when the pass read
// the span that holds it.
TEST_F(BulletinPassTest, BothBulletinsShowTheSameRecordsWhileAnotherNodeCountsUses) {
  constexpr int kSpan = static_cast<int>(usage::kSpanRecords);
  constexpr int kDoors = kSpan + 20;  // 7 is prime to it: every door gets one use
  std::vector<std::string> records;
  std::vector<std::string> args;
  for (int i = 0; i < kDoors; ++i) {
    const std::string name = "Door " + std::to_string(100 + i);
    records.push_back(RecordBytes(name, 1, kToday, 5));
    args.push_back(name);
  }
  WriteData(records);
  args.push_back(std::to_string(kDoors));
  test::ChildProcess node(test::ChildBodyCall{"RecordUsesWhenReleased", args});
  // Each date read comes after a record's read; the other node then records its use.
  fake_.State().OnDateRead = [&node](test::FakeServicesState&) {
    node.Release();
    ASSERT_TRUE(node.WaitForSignal());
  };
  ASSERT_EQ(Run(), std::nullopt);
  fake_.State().OnDateRead = nullptr;
  EXPECT_EQ(node.Wait(), 0);

  ExpectAnsiShowsAscii();
  // Row of record i: the uses counted before the pass read its span (the n-th use went to
  // door n * 7 mod kDoors), and one more each in the file afterwards.
  const std::vector<std::string> ascii = Lines(AsciiBulletin());
  for (int i = 0; i < kDoors; ++i) {
    int before = 1;
    for (int n = 0; n < i / kSpan * kSpan; ++n) before += (n * 7) % kDoors == i;
    const std::size_t line = static_cast<std::size_t>(i / 15 * 22 + 5 + i % 15);
    ASSERT_LT(line, ascii.size());
    const std::string uses = std::to_string(before);
    EXPECT_EQ(ascii[line].substr(59, 6), Sp(6 - static_cast<int>(uses.size())) + uses)
        << "record " << i;
    EXPECT_EQ(DataRecord(static_cast<std::size_t>(i)),
              RecordBytes(args[static_cast<std::size_t>(i)], 2, kToday, 10));
  }
}

// Records appended by another node during the pass are listed; the title rows keep the page
// count taken at the start of the ASCII pass, in both bulletins.
TEST_F(BulletinPassTest, ListsRecordsAppendedDuringThePass) {
  std::vector<std::string> records(15, AgedRecord("Door", 0));
  WriteData(records);
  RunWhileAnotherNodeRecords("Newcomer", 3);

  std::vector<std::string> lines = Lines(AsciiBulletin());
  ASSERT_EQ(lines.size(), 2 * 7 + 16u);
  EXPECT_EQ(lines[2], AsciiTitle("  1 of  1 "));
  EXPECT_EQ(lines[22 + 2], AsciiTitle("  2 of  1 "));
  EXPECT_EQ(RowName(lines[22 + 5]), "Newcomer");
  ExpectAnsiShowsAscii();
}

TEST_F(BulletinPassTest, MissingDataFile) {
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(ScreenShows("ERROR: Unable to open Door Data File"));
  EXPECT_FALSE(std::filesystem::exists(dir_.At("DISPLAY/DOORS.BBS")));
}

TEST_F(BulletinPassTest, BulletinThatCannotBeCreated) {
  WriteData({AgedRecord("Door", 0)});
  EXPECT_EQ(Run("NOWHERE\\DOORS"), 1);
  EXPECT_TRUE(ScreenShows("ERROR: Unable to create ASCII Bulletin!"));

  platform::ConsoleResetForTest();
  test::MakeDirs(dir_.At("DISPLAY/DOORS.ANS"));
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(ScreenShows("ERROR: Unable to create ANSI Bulletin!"));
  EXPECT_EQ(Lines(AsciiBulletin()).size(), 8u) << "the ASCII bulletin is complete";
}

// Another node: once released, locks record 40's region of KORVEL.DAT (bytes 40 to 91, which
// overlap record 0's, bytes 0 to 51), signals, and holds it until released again.
KORVEL_CHILD_BODY(LockRecord40WhenReleased) {
  self.WaitForRelease();
  share::RecordFile data{};
  if (!share::OpenSharedFile(data, "KORVEL.DAT", 52, 2, 64)) return 1;
  if (share::LockRegion(share::FileHandle(data), 40, 52) != 0) return 2;
  self.Signal();
  self.WaitForRelease();
  return 0;
}

// Another node holds a lock region over the record, before its read or before its rewrite.
TEST_F(BulletinPassTest, RecordThatCannotBeLocked) {
  const std::string stale = AgedRecord("Stale", 30);
  const FailureCase cases[] = {{"DISPLAY\\READ", "read", "ERROR: Reading Door Data File"},
                               {"DISPLAY\\WRITE", "rewrite", "ERROR: Writing Door Data File"}};
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.What);
    const bool beforeRead = std::string_view(c.What) == "read";
    platform::ConsoleResetForTest();
    fake_.State().Delays.clear();
    fake_.State().DateReads = 0;
    WriteData({stale});
    test::ChildProcess node(test::ChildBodyCall{"LockRecord40WhenReleased", {}});
    auto holdTheLock = [&node] {
      node.Release();
      ASSERT_TRUE(node.WaitForSignal());
    };
    fake_.State().OnDateRead = nullptr;
    if (beforeRead) {
      holdTheLock();
    } else {
      fake_.State().OnDateRead = [&](test::FakeServicesState& s) {
        if (s.DateReads == 1) holdTheLock();
      };
    }
    EXPECT_EQ(Run(c.Base), 1);
    EXPECT_TRUE(ScreenShows(c.Message));
    ExpectSixtyOneSecondRetries(fake_.State().Delays);
    EXPECT_EQ(Data(), stale) << "nothing is rewritten";
    node.Release();
    EXPECT_EQ(node.Wait(), 0);
  }
}

}  // namespace
}  // namespace korvel::bulletin
