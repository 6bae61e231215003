/*
 * Tests the check that reports what a run would do with its settings and its door data. The
 * configuration tests pass lines to CheckConfigLines, compare the decoded settings and look up
 * findings with LineWith. The door data tests write records to a file with DoorDataOf, then let
 * Plan apply counted uses, the plan and the ageing to one shared report and state, with dates
 * taken from FakeServices. The last tests cover which stop decides the exit code and the result
 * line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/check_config.h"
#include "check/check_door_data.h"
#include "check/check_report.h"
#include "support/fake_services.h"
#include "support/scratch_dir.h"
#include "usage/door_record.h"

namespace korvel::check {
namespace {

ConfigText EightLines(const std::string& line6, const std::string& line7,
                      const std::string& line8) {
  ConfigText text;
  text.Lines = {"Board", "", "C:\\BBS", "C:\\BBS\\NODE1", "DOORS", line6, line7, line8};
  return text;
}

// The report's line for a topic that holds `phrase`; empty when there is none.
std::string LineWith(const CheckReport& report, const std::string& start,
                     const std::string& phrase) {
  // rfind at position 0 matches only a line that begins with `start`. An empty `start` or `phrase`
  // matches any line; the tests use this, expecting "", to show that there is no such line.
  for (const std::string& line : report.Lines)
    if (line.rfind(start, 0) == 0 && line.find(phrase) != std::string::npos) return line;
  return std::string();
}

struct SettingCase {
  const char* What;
  std::string Line6, Line7, Line8;
  int16_t SecurityLevel;
  uint8_t OldDays, PurgeDays;
  std::string ExpectedStart;  // severity and topic
  std::string ExpectedPhrase;
};

TEST(CheckConfigTest, SettingsDecodeAsTheRunDoesAndLikelyMistakesAreFlagged) {
  const SettingCase cases[] = {
      {"plain values", "50", "7", "15", 50, 7, 15, "ok config line 6", "SecurityLevel 50"},
      {"a word for a level", "fifty", "7", "15", 0, 7, 15, "warning config line 6",
       "\"fifty\" is not a number: read as 0"},
      {"a trailing space", "50 ", "7", "15", 0, 7, 15, "warning config line 6",
       "ends with a space"},
      {"zero written out", "000", "7", "15", 0, 7, 15, "warning config line 6", "hardly any door"},
      {"beyond 16 bits", "70000", "7", "15", 4464, 7, 15, "warning config line 6", "modulo 65536"},
      {"hexadecimal", "$1F", "7", "15", 31, 7, 15, "ok config line 6", "SecurityLevel 31"},
      {"old days 0", "50", "0", "15", 50, 7, 15, "ok config line 7", "the default applies"},
      {"old days 256", "50", "256", "15", 50, 7, 15, "warning config line 7",
       "out of range (1 to 255, 0 for the default): the default applies"},
      {"old days 300", "50", "300", "60", 50, 44, 60, "warning config line 7",
       "modulo 256, OldDays 44"},
      {"old days letters", "50", "week", "15", 50, 7, 15, "warning config line 7",
       "not a number: the default applies"},
      {"purge days 256", "50", "7", "256", 50, 7, 15, "warning config line 8",
       "out of range (1 to 255, 0 for the default): the default applies"},
      {"purge days missing", "50", "7", "", 50, 7, 15, "note config line 8", "empty: the default"},
      {"purge days at old days", "50", "10", "10", 50, 10, 10, "warning config",
       "PurgeDays 10 is at or below OldDays 10"},
      {"purge days below old days", "50", "20", "", 50, 20, 15, "warning config",
       "PurgeDays 15 is at or below OldDays 20"},
  };
  for (const SettingCase& c : cases) {
    CheckReport report;
    const CheckedSettings settings =
        CheckConfigLines(EightLines(c.Line6, c.Line7, c.Line8), report);
    EXPECT_EQ(settings.SecurityLevel, c.SecurityLevel) << c.What;
    EXPECT_EQ(settings.OldDays, c.OldDays) << c.What;
    EXPECT_EQ(settings.PurgeDays, c.PurgeDays) << c.What;
    EXPECT_NE(LineWith(report, c.ExpectedStart + ":", c.ExpectedPhrase), "") << c.What;
  }
}

TEST(CheckConfigTest, FileWideFindings) {
  CheckReport report;
  ConfigText text = SplitConfigLines("Board\n\n..\\BBS\\\n");
  const CheckedSettings settings = CheckConfigLines(text, report);
  EXPECT_EQ(settings.MainBbsPath, "..\\BBS\\");
  EXPECT_EQ(settings.NodePath, "");
  EXPECT_NE(LineWith(report, "note config:", "LF line ends: read as line ends"), "");
  EXPECT_NE(LineWith(report, "note config:", "lines 4 to 8 read as empty text"), "");
  EXPECT_NE(LineWith(report, "warning config line 3:", "ends with a backslash"), "");
  EXPECT_NE(LineWith(report, "warning config line 4:", "root directory"), "");
  EXPECT_NE(LineWith(report, "warning config line 5:", "empty"), "");
}

// Line 9, the web page: said only where it is set, decoded as the run takes it.
TEST(CheckConfigTest, LineNineNamesTheWebPage) {
  const struct {
    const char* What;
    std::vector<std::string> After;  // lines 9 and on
    std::string Page;
    std::string ExpectedStart;  // empty: no line for line 9 at all
    std::string ExpectedPhrase;
  } cases[] = {
      {"absent", {}, "", "", ""},
      {"empty", {""}, "", "", ""},
      {"a page",
       {"/var/www/doors.html"},
       "/var/www/doors.html",
       "ok config line 9",
       "\"/var/www/doors.html\" = the report's web page"},
      {"a trailing space",
       {"/var/www/doors.html "},
       "/var/www/doors.html ",
       "warning config line 9",
       "leading or trailing spaces are part of the path"},
      {"a line of spaces", {"  "}, "  ", "warning config line 9", "a file of spaces"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ConfigText text = EightLines("50", "7", "15");
    text.Lines.insert(text.Lines.end(), c.After.begin(), c.After.end());
    CheckReport report;
    EXPECT_EQ(CheckConfigLines(text, report).HtmlPagePath, c.Page);
    if (c.ExpectedStart.empty())
      EXPECT_EQ(LineWith(report, "", "line 9"), "");
    else
      EXPECT_NE(LineWith(report, c.ExpectedStart + ":", c.ExpectedPhrase), "");
    // A ninth line is still read, so the remark on unread lines has to wait for a tenth, as in the
    // case after the loop.
    EXPECT_EQ(LineWith(report, "note config:", "are not read"), "");
  }
  ConfigText ten = EightLines("50", "7", "15");
  ten.Lines.insert(ten.Lines.end(), {"/var/www/doors.html", "a comment"});
  CheckReport report;
  CheckConfigLines(ten, report);
  EXPECT_NE(LineWith(report, "note config:", "10 lines: lines after line 9 are not read"), "");
}

TEST(CheckConfigTest, AByteOrderMarkIsWarnedOfWithTheHeaderTheCallersSee) {
  CheckReport report;
  // The mark's three bytes stay part of the board's name: the check warns of them but does not
  // strip them.
  const CheckedSettings settings = CheckConfigLines(
      SplitConfigLines("\xEF\xBB\xBFGalaxy's Edge BBS\r\n\r\nC:\\BBS\r\nC:\\BBS\\NODE1\r\n"
                       "DOORS\r\n50\r\n7\r\n15\r\n"),
      report);
  EXPECT_EQ(settings.BoardName, "\xEF\xBB\xBFGalaxy's Edge BBS") << "a run reads it so";
  EXPECT_NE(
      LineWith(report, "warning config line 1:", "starts with a UTF-8 byte order mark (EF BB BF)"),
      "");
  EXPECT_NE(LineWith(report, "warning config line 1:",
                     "the callers' bulletin headers read \"\xEF\xBB\xBFGalaxy's Edge BBS\""),
            "");
  CheckReport plain;
  CheckConfigLines(EightLines("50", "7", "15"), plain);
  EXPECT_EQ(LineWith(plain, "warning config line 1:", ""), "");
}

usage::DoorUsageRecord Record(const std::string& name, uint16_t year, uint16_t month, uint16_t day,
                              uint16_t uses = 1, int32_t minutes = 10) {
  usage::DoorUsageRecord record{};
  record.DoorName = name;
  record.Uses = uses;
  record.LastUsed = {year, month, day, 0};
  record.TotalMinutes = minutes;
  return record;
}

// KORVEL.DAT in a scratch directory, as the check reads it.
DoorDataState DoorDataOf(CheckReport& report, const std::vector<usage::DoorUsageRecord>& records) {
  std::string bytes;
  for (const usage::DoorUsageRecord& record : records) {
    // Records are laid end to end in the order given, so an index into `records` is also the
    // record number in the report's lines.
    const usage::DoorRecordBytes raw = usage::EncodeDoorRecord(record);
    bytes.append(raw.begin(), raw.end());
  }
  test::WriteFile(usage::kDoorDataFileName, bytes);
  return CheckDoorDataFile(report);
}

// Both limits are inclusive: with 7 and 15, a record last used 7 days ago is old, one of 15 days
// is purged, and one of 6 days is listed unchanged.
CheckedSettings AgeingSettings() {
  CheckedSettings settings{};
  settings.OldDays = 7;
  settings.PurgeDays = 15;
  return settings;
}

// The uses come first because they change `state`: a door used by this run must count as used
// today when the ageing looks at it. They are applied in the order given.
void Plan(CheckReport& report, DoorDataState& state, const std::vector<CountedUse>& uses) {
  for (const CountedUse& use : uses) CheckRecording(report, state, use);
  CheckDoorDataPlan(report, state);
  CheckBulletinAgeing(report, state, AgeingSettings());
}

TEST(CheckDoorDataTest, ThePlanAgesRecordsOnTheClocksDate) {
  test::ScratchDir scratch;
  test::FakeServices services;
  services.State().Date = {2026, 12, 22, 2};
  CheckReport report;
  // Counted back from 22 December, OLDIE was used 7 days ago, GONE 15 and FRESH 6. CHESS, at 21
  // days, is past the purge limit and is kept only by its new uses.
  DoorDataState state =
      DoorDataOf(report, {Record("CHESS", 2026, 12, 1, 4, 40), Record("OLDIE", 2026, 12, 15),
                          Record("GONE", 2026, 12, 7), Record("FRESH", 2026, 12, 16)});
  // CHESS collects both of its uses: 4 + 2 = 6 uses and 40 + 25 + 5 = 70 minutes. NEW has no
  // record yet, so it becomes number 4, after records 0 to 3.
  Plan(report, state, {{4, "CHESS", 25}, {6, "NEW", 3}, {8, "CHESS", 5}});
  EXPECT_NE(LineWith(report,
                     "ok record 0:", "updates it from 4 uses and 40 minutes to 6 uses, 70 minutes"),
            "");
  EXPECT_NE(
      LineWith(report, "ok record 4:", "\"NEW\": a run adds this door as a new record at the end"),
      "");
  EXPECT_NE(LineWith(report, "note record 1:", "7 days ago: shows **OLD**"), "");
  EXPECT_NE(LineWith(report, "note record 2:", "15 days ago: purged"), "");
  EXPECT_EQ(LineWith(report, "note record 3:", ""), "");  // 6 days: listed as it is
  EXPECT_EQ(LineWith(report, "note record 0:", ""), "");  // used today by the run
  // The five records include NEW, and CHESS counts once among the two updated or added although it
  // was used twice.
  EXPECT_NE(LineWith(report, "ok KORVEL.DAT:",
                     "after a run: 5 records on 1 page, 2 updated or "
                     "added, 1 old, 1 purged, 0 deleted slots"),
            "");
  EXPECT_FALSE(report.Stopped);
}

TEST(CheckDoorDataTest, PagesAfterARunAreThoseTheBulletinPassWrites) {
  // An empty file's bulletins are one page with no rows; 15 records fill a page.
  test::ScratchDir scratch;
  test::FakeServices services;
  services.State().Date = {2026, 12, 22, 2};
  // Fifteen fillers and a use of CHESS make 16 records, one more than a page holds. FILLER was
  // used 2 days before the clock's date, too recently to be old or purged.
  const struct {
    std::size_t Records;
    std::vector<CountedUse> Uses;
    const char* Shown;
  } cases[] = {
      {0, {}, "after a run: 0 records on 1 page,"},
      {0, {{2, "CHESS", 5}}, "after a run: 1 record on 1 page,"},
      {15, {}, "after a run: 15 records on 1 page,"},
      {15, {{2, "CHESS", 5}}, "after a run: 16 records on 2 pages,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shown);
    CheckReport report;
    DoorDataState state = DoorDataOf(
        report, std::vector<usage::DoorUsageRecord>(c.Records, Record("FILLER", 2026, 12, 20)));
    Plan(report, state, c.Uses);
    EXPECT_NE(LineWith(report, "ok KORVEL.DAT:", c.Shown), "");
  }
}

TEST(CheckDoorDataTest, TotalsAreShownAsTheRecordHoldsThemAndStopAtTheirLargestValue) {
  test::ScratchDir scratch;
  test::FakeServices services;
  // 2147483600 + 300 would pass the 32-bit maximum, so the total stops at 2147483647; a total
  // already there stays while the uses still go from 9 to 10. A negative total is added to as
  // usual: -2147483593 + 5 = -2147483588.
  const struct {
    int32_t Before;
    int16_t Minutes;
    const char* Shown;
  } cases[] = {
      {2147483600, 300, "from 9 uses and 2147483600 minutes to 10 uses, 2147483647 minutes"},
      {2147483647, 1, "from 9 uses and 2147483647 minutes to 10 uses, 2147483647 minutes"},
      {-2147483593, 5, "from 9 uses and -2147483593 minutes to 10 uses, -2147483588 minutes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shown);
    CheckReport report;
    DoorDataState state = DoorDataOf(report, {Record("ZORK", 2026, 12, 20, 9, c.Before)});
    Plan(report, state, {{2, "ZORK", c.Minutes}});
    EXPECT_NE(LineWith(report, "ok record 0:", c.Shown), "");
  }
}

TEST(CheckDoorDataTest, ABigFileIsReadWholeAndTheUseGoesWhereTheRunPutsIt) {
  // More records than one read brings: the door's record lies far past the first reads, the
  // one deleted slot after it.
  test::ScratchDir scratch;
  test::FakeServices services;
  std::vector<usage::DoorUsageRecord> records(3000, Record("FILLER", 2026, 12, 20));
  records[2500] = Record("ZORK", 2026, 12, 20, 2, 20);
  records[2800] = Record("<deleted>", 2026, 12, 20);
  CheckReport report;
  DoorDataState state = DoorDataOf(report, records);
  EXPECT_EQ(state.RecordCount, 3000u);
  // ZORK updates its own record, 2500. NEW takes the deleted slot at 2800, which is then no longer
  // free for NEWER, so that one goes to 3000, just past the last record, 2999.
  Plan(report, state, {{2, "ZORK", 5}, {4, "NEW", 6}, {6, "NEWER", 7}});
  EXPECT_NE(LineWith(report, "ok record 2500:", "updates it from 2 uses"), "");
  EXPECT_NE(LineWith(report, "ok record 2800:",
                     "\"NEW\": a run adds this door as a new record "
                     "in the first deleted slot"),
            "");
  EXPECT_NE(LineWith(report, "ok record 3000:",
                     "\"NEWER\": a run adds this door as a new "
                     "record at the end"),
            "");
}

TEST(CheckDoorDataTest, NoRecordIsAgedWhereTheRunEndsBeforeItsBulletinPass) {
  test::ScratchDir scratch;
  test::FakeServices services;
  services.State().Date = {2026, 12, 22, 2};
  CheckReport report;
  DoorDataState state = DoorDataOf(report, {Record("GONE", 2026, 1, 7)});
  // The stop is set before the plan, and the later steps have to see it in the report. A last use
  // in January is far beyond 15 days, so the record would be purged if the ageing ran.
  StopRun(report, StopKind::CallerLogLine, "Read error: CALLERS.LOG!");
  Plan(report, state, {});
  EXPECT_EQ(LineWith(report, "note record 0:", ""), "");
  EXPECT_NE(LineWith(report, "note KORVEL.DAT:", "a run ends before its bulletin pass"), "");
}

TEST(CheckDoorDataTest, WithoutTheFileOnlyACountedDoorLetsTheBulletinPassOpenIt) {
  test::FakeServices services;
  {
    CheckReport report;
    // The default state stands for a file that is absent and cannot be created. With no use
    // counted, the stop comes from the bulletin pass failing to open it.
    CheckDoorDataPlan(report, DoorDataState{});
    ASSERT_TRUE(report.Stopped);
    EXPECT_EQ(report.Stop.Message, "ERROR: Unable to open Door Data File");
  }
  {
    CheckReport report;
    DoorDataState state{};
    // Once the file can be created, a single use is enough: its door becomes record 0 and the plan
    // that follows finds no reason to stop.
    state.Creatable = true;
    Plan(report, state, {{3, "CHESS", 5}});
    EXPECT_FALSE(report.Stopped);
    EXPECT_NE(LineWith(report, "ok record 0:", "new record at the end"), "");
  }
  {
    CheckReport report;
    DoorDataState state{};
    CheckRecording(report, state, {3, "CHESS", 5});
    ASSERT_TRUE(report.Stopped);
    EXPECT_EQ(report.Stop.Message, "ERROR: Unable to create Door Data File");
  }
}

TEST(CheckReportTest, TheFirstStopInTheRunsOrderDecides) {
  CheckReport report;
  EXPECT_EQ(CheckExitCode(report), 0);
  // The second call does not replace the first stop, so the result line still names the Main BBS
  // Path.
  StopRun(report, StopKind::ConfigScreen, "Main BBS Path is incorrect");
  StopRun(report, StopKind::ConfigScreen, "Node Path is incorrect");
  EXPECT_EQ(CheckExitCode(report), 1);
  EXPECT_EQ(ResultLine(report),
            "result: a run would show the configuration error screen with \"Main BBS Path is "
            "incorrect\" (exit code 1); the check's own exit code 1");
  // The control byte is written out as visible text, while the byte B3 stays as it is.
  EXPECT_EQ(Quoted("a\x1b[0m\xB3"), "\"a\\x1B[0m\xB3\"");
}

}  // namespace
}  // namespace korvel::check
