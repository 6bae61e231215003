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
TEST_F(BulletinPassTest, UseRecordedByAnotherProcessSurvivesThePurge) {
  WriteData({AgedRecord("Chess", 30), AgedRecord("Go", 1)});
  RunWhileAnotherNodeRecords("Chess", 10);

  EXPECT_EQ(DataRecord(0), RecordBytes("Chess", 3, kToday, 20));
  std::vector<std::string> ascii = Lines(AsciiBulletin());
  std::vector<std::string> ansi = Lines(AnsiBulletin());
  ASSERT_EQ(ascii.size(), 9u);
  ASSERT_EQ(ansi.size(), 10u);
  EXPECT_EQ(RowName(ascii[5]), "<deleted>");
  EXPECT_EQ(RowName(StripAnsi(ansi[5])), "Chess") << "the next pass finds the door in use";
  EXPECT_EQ(RowAverage(StripAnsi(ansi[5])), "     00:06");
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
