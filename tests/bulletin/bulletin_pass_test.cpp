/*
 * Runs the bulletin pass on a board in a scratch directory and compares both bulletins and the
 * data file with what the records should give. A test writes the configuration and the records,
 * calls Run, where nullopt means that the pass returned and a number is the code the program ended
 * with, and reads the files back. Rows are checked in the ASCII text, and ExpectAnsiShowsAscii
 * ties the ANSI bulletin to it line by line. The last tests step into the file transfers, to cut
 * the file or fail a read or write at a chosen moment.
 */
#include "bulletin/bulletin_pass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "bulletin/bulletin_fixture.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "share/file_open_mode.h"
#include "support/refused_transfers.h"
#include "usage/door_record_span.h"

namespace korvel::bulletin {
namespace {

using namespace expect;

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Both numbers take at least two places: 3 of 10 gives "  3 of 10 ", and 256 of 256 widens the
// text by two.
std::string PageFields(uint32_t page, uint32_t count) {
  char text[40];
  std::snprintf(text, sizeof text, " %2u of %2u ", page, count);
  return text;
}

TEST(PadSpaces, CountsOnlyPositiveWidths) {
  EXPECT_EQ(PadSpaces(3), "   ");
  EXPECT_EQ(PadSpaces(0), "");
  // A fill found by subtraction goes below zero when a text is wider than its field, and must then
  // be empty.
  EXPECT_EQ(PadSpaces(-5), "");
}

TEST_F(BulletinPassTest, EmptyDataFileGivesOnePageWithoutRows) {
  WriteData({});
  ASSERT_EQ(Run(), std::nullopt);

  EXPECT_EQ(AsciiBulletin(), Join({"@CLS@", TopFrame(), AsciiTitle("  1 of  0 "),
                                   kBar + Sp(35) + "The Board" + Sp(33) + kBar, AsciiColumnHeader(),
                                   BottomFrame(), "@MORE@"}));
  // The yellow sequence stands before the last of the 35 spaces in front of the name, hence 34
  // spaces and one inside the text; with the sequences stripped, the row equals the ASCII one.
  EXPECT_EQ(AnsiBulletin(), Join({"@CLS@", kEscFrame + TopFrame(),
                                  kBar + kEscTitle + Sp(30) + "Door Usage Report:" + Sp(15) +
                                      "Page  1 of  0 " + kEscFrame + kBar,
                                  kBar + kEscTitle + Sp(34) + kEscYellow + " The Board" +
                                      kEscTitle + Sp(33) + kEscFrame + kBar,
                                  AnsiColumnHeader(), kEscFrame + BottomFrame(),
                                  kEscWhite + "@MORE@", kEscBack255}));
  EXPECT_EQ(Data(), "") << "the data file is not written";
  EXPECT_EQ(PagesWritten(0), 1u) << "the one page written, which the board check reports";
}

TEST_F(BulletinPassTest, FifteenRecordsToAPage) {
  struct Case {
    // 3826 is 255 full pages and one record; 65536 is 4369 full pages and one record, and a count
    // one past the range of 16 bits.
    uint32_t Records, Pages;
  } cases[] = {{1, 1}, {15, 1}, {16, 2}, {150, 10}, {3826, 256}, {65536, 4370}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Records);
    std::vector<std::string> records;
    char name[16];
    for (uint32_t i = 0; i < c.Records; ++i) {
      std::snprintf(name, sizeof name, "Door%05u", i);
      records.push_back(RecordBytes(name, 1, kToday, 5));
    }
    WriteData(records);
    ASSERT_EQ(Run(), std::nullopt);

    std::vector<std::string> lines = Lines(AsciiBulletin());
    // A page has five header lines and two footer lines: 16 records give 7 * 2 + 16 = 30.
    ASSERT_EQ(lines.size(), 7 * c.Pages + c.Records);
    EXPECT_EQ(PagesWritten(c.Records), c.Pages);
    std::size_t at = 0;
    // Runs on across the pages, so a record lost or repeated at a page break shows up.
    uint32_t listed = 0;
    for (uint32_t page = 1; page <= c.Pages; ++page) {
      ASSERT_EQ(lines[at], "@CLS@");
      ASSERT_EQ(lines[at + 2], AsciiTitle(PageFields(page, c.Pages)));
      at += 5;
      // Pages before the last are full; the last takes the rest, for 16 records 16 - 15 * 1 = 1.
      uint32_t rows = page < c.Pages ? 15 : c.Records - 15 * (c.Pages - 1);
      for (uint32_t r = 0; r < rows; ++r, ++at, ++listed) {
        std::snprintf(name, sizeof name, "Door%05u", listed);
        ASSERT_EQ(RowName(lines[at]), name);
      }
      ASSERT_EQ(lines[at++], BottomFrame());
      ASSERT_EQ(lines[at++], "@MORE@");
    }
    ExpectAnsiShowsAscii();
  }
  EXPECT_EQ(AsciiTitle(PageFields(256, 256)).size(), 81u) << "the title row grows by the digits";
}

TEST_F(BulletinPassTest, AgesRecordsAgainstToday) {
  struct Case {
    const char* Config7;
    const char* Config8;
    const char* Name;
    int Age;
    uint16_t Uses;
    const char* ShownName;
    const char* Average;
    // Whether the record holds the name <deleted> after the run. For one that held it before,
    // Purged changes nothing, so the check is that its bytes stay.
    bool Purged;
  } cases[] = {
      {"", "", "Today", 0, 4, "Today", "     00:02", false},
      {"", "", "Six", 6, 4, "Six", "     00:02", false},
      {"", "", "Seven", 7, 4, "Seven", "   **OLD**", false},
      {"", "", "Fourteen", 14, 4, "Fourteen", "   **OLD**", false},
      {"", "", "Fifteen", 15, 4, "<deleted>", "   **OLD**", true},
      {"", "", "Ahead", -3, 4, "Ahead", "     00:02", false},  // another node's clock
      {"", "", "<deleted>", 0, 4, "<deleted>", "     00:02", true},
      {"", "", "NoUses", 0, 0, "NoUses", "     00:00", false},
      // PurgeDays below OldDays: purged while not old.
      {"20", "5", "Four", 4, 4, "Four", "     00:02", false},
      {"20", "5", "Five", 5, 4, "<deleted>", "     00:02", true},
      {"20", "5", "Twenty", 20, 4, "<deleted>", "   **OLD**", true},
  };
  for (const char* config : {"", "20"}) {
    SCOPED_TRACE(config);
    WriteConfig(config, config[0] ? "5" : "");
    std::vector<std::string> records;
    std::vector<const Case*> used;
    for (const Case& c : cases) {
      // One configuration serves a whole run, so each round takes the cases written for it; the
      // view makes this a comparison of text, not of pointers.
      if (std::string_view(c.Config7) != config) continue;
      records.push_back(RecordBytes(c.Name, c.Uses, DayFromToday(-c.Age), 10));
      used.push_back(&c);
    }
    WriteData(records);
    ASSERT_EQ(Run(), std::nullopt);

    std::vector<std::string> lines = Lines(AsciiBulletin());
    ASSERT_EQ(lines.size(), 7 + records.size());
    // Rows follow the five header lines, and a plain offset works because the eight or three
    // records of a round fit one page.
    for (std::size_t i = 0; i < used.size(); ++i) {
      const Case& c = *used[i];
      // Purging and marking are separate: Fifteen is purged and marked, while Five is purged yet
      // shows its average, 10 / 4 = 2 minutes.
      EXPECT_EQ(RowName(lines[5 + i]), c.ShownName) << c.Name;
      EXPECT_EQ(RowAverage(lines[5 + i]), c.Average) << c.Name;
      EXPECT_EQ(DataRecord(i), c.Purged ? Purged(records[i]) : records[i]) << c.Name;
    }
    ExpectAnsiShowsAscii();
  }
}

// A date before 1900 (a zeroed or damaged record) is older than any limit: old and purged with
// the longest ages the configuration allows.
TEST_F(BulletinPassTest, DatesBefore1900AreOlderThanAnyLimit) {
  WriteConfig("255", "255");
  // Besides early years these hold dates no calendar has: all zeros, day 0 and month 14.
  const platform::DosDate dates[] = {
      {1899, 12, 31, 0}, {1800, 1, 1, 0}, {0, 0, 0, 0}, {1900, 1, 0, 0}, {1899, 14, 1, 0}};
  std::vector<std::string> records;
  for (const platform::DosDate& d : dates) records.push_back(RecordBytes("Ancient", 2, d, 10));
  // One day short of the limit, to show that the 255 days are in force and that not every record
  // here turns old.
  records.push_back(AgedRecord("Fresh", 254));
  WriteData(records);
  ASSERT_EQ(Run(), std::nullopt);

  std::vector<std::string> lines = Lines(AsciiBulletin());
  ASSERT_EQ(lines.size(), 7 + records.size());
  for (std::size_t i = 0; i < std::size(dates); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(lines[5 + i].find("**OLD**"), std::string::npos) << lines[5 + i];
    EXPECT_EQ(DataRecord(i), Purged(records[i]));
  }
  EXPECT_EQ(RowAverage(lines[5 + std::size(dates)]), "     00:05");
  EXPECT_EQ(DataRecord(std::size(dates)), records.back());
}

TEST_F(BulletinPassTest, ConfigurationLinesSetTheAges) {
  struct Case {
    std::optional<std::string> Line7, Line8;
    // The ages in force after decoding. Zero, letters and a missing line give 7 and 15; of a
    // larger number the low 8 bits count, so 300 becomes 300 - 256 = 44, and 256 becomes 0 and
    // thus the default.
    int Old, Purge;
  } cases[] = {
      {"", "", 7, 15},       {"0", "0", 7, 15},       {"letters", "more", 7, 15},
      {"256", "512", 7, 15}, {"300", "200", 44, 200}, {std::nullopt, std::nullopt, 7, 15},
      {"3", "4", 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line7.value_or("(none)") + " / " + c.Line8.value_or("(none)"));
    WriteConfig(c.Line7, c.Line8);
    // Each limit is tried one day below and on the day itself, since an age equal to the limit
    // already counts.
    const int ages[] = {c.Old - 1, c.Old, c.Purge - 1, c.Purge};
    std::vector<std::string> records;
    for (int age : ages) records.push_back(AgedRecord("Door", age));
    WriteData(records);
    ASSERT_EQ(Run(), std::nullopt);

    std::vector<std::string> lines = Lines(AsciiBulletin());
    ASSERT_EQ(lines.size(), 7 + records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(RowAverage(lines[5 + i]) == "   **OLD**", ages[i] >= c.Old) << "age " << ages[i];
      EXPECT_EQ(DataRecord(i) == Purged(records[i]), ages[i] >= c.Purge) << "age " << ages[i];
    }
  }
}

// The date is read for every record, so a pass that runs across midnight ages the records
// after midnight by one more day.
TEST_F(BulletinPassTest, ReadsTheDateForEveryRecord) {
  WriteData({AgedRecord("Before", 6), AgedRecord("After", 6)});
  fake_.State().OnDateRead = [](test::FakeServicesState& s) {
    // The change takes effect on the second read, the one for the second record, whose age goes
    // from 6 to 7 and reaches the default limit.
    if (s.DateReads == 2) s.Date = DayFromToday(1);
  };
  ASSERT_EQ(Run(), std::nullopt);
  std::vector<std::string> lines = Lines(AsciiBulletin());
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(RowAverage(lines[5]), "     00:05");
  EXPECT_EQ(RowAverage(lines[6]), "   **OLD**");
}

TEST_F(BulletinPassTest, WholeRecordsOnlyAndNoChangeWithoutShare) {
  const std::vector<std::string> records = {AgedRecord("Fresh", 0), AgedRecord("Stale", 40)};
  std::string asciiWithShare, ansiWithShare;
  // The run with share comes first because its bulletins are what the second run is compared with.
  for (bool share : {true, false}) {
    SCOPED_TRACE(share);
    fake_.State().ShareLoaded = share;
    share::FileOpenMode() = 2;  // as at the start of a run
    WriteData(records, "half a record");
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_EQ(Lines(AsciiBulletin()).size(), 9u) << "the fragment is not listed";
    EXPECT_EQ(Data(), records[0] + Purged(records[1]) + "half a record");
    if (share) {
      asciiWithShare = AsciiBulletin();
      ansiWithShare = AnsiBulletin();
    } else {
      EXPECT_EQ(AsciiBulletin(), asciiWithShare);
      EXPECT_EQ(AnsiBulletin(), ansiWithShare);
    }
  }
}

TEST_F(BulletinPassTest, RewritesAnEarlierBulletinFromItsFirstLine) {
  // Longer than the new bulletin, so bytes of the old one would stay at its end if the file were
  // not cut.
  test::WriteFile(dir_.At("DISPLAY/DOORS.BBS"), std::string(5000, 'x'));
  test::WriteFile(dir_.At("DISPLAY/DOORS.ANS"), std::string(5000, 'y'));
  WriteData({AgedRecord("Door", 0)});
  ASSERT_EQ(Run(), std::nullopt);
  EXPECT_EQ(AsciiBulletin().find('x'), std::string::npos);
  EXPECT_EQ(Lines(AsciiBulletin()).size(), 8u);
  ExpectAnsiShowsAscii();
}

// A damaged data file still gives well-formed bulletins: every whole record has a row whose
// name is its name (or "<deleted>"), the rest of the row holds only field characters, and
// the data file changes only by purges.
TEST_F(BulletinPassTest, DamagedDataFileGivesWellFormedBulletins) {
  for (uint32_t seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE(seed);
    // The standard fixes the numbers this generator gives for a seed, so a failing seed can be run
    // again alone.
    std::mt19937 random(seed);
    std::string bytes(52 * 5 + 26, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    test::WriteFile(dir_.At("KORVEL.DAT"), bytes);
    ASSERT_EQ(Run(), std::nullopt);

    const std::string ascii = AsciiBulletin();
    std::string header = Join({"@CLS@", TopFrame(), AsciiTitle("  1 of  1 "),
                               kBar + Sp(35) + "The Board" + Sp(33) + kBar, AsciiColumnHeader()});
    std::string footer = Join({BottomFrame(), "@MORE@"});
    ASSERT_TRUE(ascii.starts_with(header));
    ASSERT_TRUE(ascii.ends_with(footer));
    // The rows are walked by position instead of through Lines, because a random name may itself
    // hold CR LF or the frame character.
    std::string_view rows(ascii);
    rows = rows.substr(header.size(), rows.size() - header.size() - footer.size());

    const std::string after = Data();
    ASSERT_EQ(after.size(), bytes.size());
    EXPECT_EQ(after.substr(260), bytes.substr(260)) << "the fragment is left alone";
    for (int n = 0; n < 5; ++n) {
      std::string before = bytes.substr(52 * n, 52);
      std::string now = after.substr(52 * n, 52);
      bool purged = now != before;
      if (purged) {
        EXPECT_EQ(now, Purged(before)) << "record " << n;
      }
      // The length byte is read as unsigned and held to the 37 places of the name field: 200 gives
      // 37, not a negative length.
      std::string name =
          purged ? "<deleted>"
                 : before.substr(1, std::min<uint8_t>(static_cast<uint8_t>(before[0]), 37));
      ASSERT_TRUE(rows.starts_with(kBar + name + Sp(38 - static_cast<int>(name.size()))))
          << "record " << n;
      rows.remove_prefix(1 + 38);
      // Past the name no field may hold the frame character, so the first one found before CR LF
      // closes the row, whatever width the damaged values gave the fields.
      std::size_t end = rows.find("\xB3\r\n");
      ASSERT_NE(end, std::string_view::npos);
      EXPECT_EQ(rows.substr(0, end).find_first_not_of("0123456789-: *OLD"), std::string_view::npos)
          << "record " << n;
      rows.remove_prefix(end + 3);
    }
    EXPECT_TRUE(rows.empty());
    const std::string ansi = AnsiBulletin();
    EXPECT_EQ(StripAnsi(ansi), ascii + kEscBack255 + "\r\n");
  }
}

// A record that another program cuts short between the end test and its read is skipped, and
// the failed read does not keep the bulletin's later lines from reaching the file. Here the
// file is cut to one record and a half as the records are read.
std::string g_cutPath;

// Cuts the file right before the first read of records, told by a byte count that is a multiple of
// 52, then lets the host read what is left. Clearing the path keeps later reads from cutting
// again.
uint16_t CuttingRead(platform::DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t& done) {
  if (!g_cutPath.empty() && count % 52 == 0) {
    std::filesystem::resize_file(g_cutPath, 52 + 26);
    g_cutPath.clear();
  }
  return platform::HostTransfers().Read(handle, buffer, count, done);
}

TEST_F(BulletinPassTest, ARecordReadShortIsSkippedAndTheBulletinGoesOn) {
  WriteData({AgedRecord("First", 0), AgedRecord("Second", 0), AgedRecord("Third", 0)});
  g_cutPath = dir_.At("KORVEL.DAT");
  platform::Transfers().Read = CuttingRead;
  const std::optional<int> exit = Run();
  // Put back before the first assertion, which on failure would leave the test with CuttingRead
  // still in place for the tests after it.
  platform::Transfers() = platform::HostTransfers();
  ASSERT_EQ(exit, std::nullopt);
  std::vector<std::string> lines = Lines(AsciiBulletin());
  ASSERT_EQ(lines.size(), 5u + 1u + 2u) << "header, the one whole record, footer";
  EXPECT_EQ(RowName(lines[5]), "First");
  EXPECT_EQ(lines.back(), "@MORE@");
  EXPECT_EQ(Data().size(), 52u + 26u) << "nothing written back";
}

struct PassFailureCase {
  const char* What;
  uint32_t Kept;  // records that stay, before the one that is purged
  bool Write;
  int Failing;  // the transfer of records (1 for the first) that fails
  const char* Message;
  const char* Base;
};

// A record whose read fails is no trailing fragment: it would be missing from the bulletin and
// from the purge after a run that says nothing. A purge that is not written would show a
// record deleted that the file still holds. The records are read a span at a time.
TEST_F(BulletinPassTest, ARecordTransferThatFailsEndsTheRun) {
  // Each case writes bulletins of its own: the failed run leaves its bulletin open and locked
  // for the end of the program.
  const PassFailureCase cases[] = {
      {"the first records' read", 2, false, 1, "ERROR: Reading Door Data File", "DISPLAY\\FIRST"},
      {"a later span's read", usage::kSpanRecords + 1, false, 2, "ERROR: Reading Door Data File",
       "DISPLAY\\LATER"},
      {"the read before the purge", 2, false, 2, "ERROR: Reading Door Data File",
       "DISPLAY\\BEFORE"},
      {"the purge's rewrite", 2, true, 1, "ERROR: Writing Door Data File", "DISPLAY\\PURGE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    platform::ConsoleResetForTest();
    std::vector<std::string> records;
    // The kept records decide what the second read is: with 2 the first span holds everything and
    // the second read belongs to the purge; with one more than a span it fetches the next span.
    for (uint32_t i = 0; i < c.Kept; ++i) records.push_back(AgedRecord("Kept", 0));
    records.push_back(AgedRecord("Gone", 20));
    WriteData(records);
    const std::string before = Data();
    test::RefusedTransfers failing;
    failing.State().Code = platform::kGeneralFailure;
    failing.State().OnlyOfSize = 52;
    const int at = c.Failing;
    (c.Write ? failing.State().RefuseWrite : failing.State().RefuseRead) = [at](int n) {
      return n == at;
    };

    EXPECT_EQ(Run(c.Base), 1);
    // Shows that the chosen transfer was reached, and so that the run ended because of it.
    EXPECT_EQ(failing.State().Refused, 1);
    EXPECT_TRUE(ScreenShows(c.Message));
    EXPECT_EQ(Data(), before);
  }
}

}  // namespace
}  // namespace korvel::bulletin
