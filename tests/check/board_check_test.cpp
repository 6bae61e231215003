#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/check_config.h"
#include "check/check_door_data.h"
#include "check/check_report.h"
#include "support/fake_services.h"
#include "usage/door_record.h"

namespace korvel::check {
namespace {

struct SplitCase {
  const char* What;
  std::string Bytes;
  std::vector<std::string> Lines;
  int BareLfEnds;
  int CutLines;
  bool CtrlZ;
};

TEST(CheckConfigTest, LinesEndAtCrLfCrOrABareLf) {
  const SplitCase cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}, 0, 0, false},
      {"CR alone", "a\rb\r", {"a", "b"}, 0, 0, false},
      {"LF alone", "a\nb\n", {"a", "b"}, 2, 0, false},
      {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}, 1, 0, false},
      {"LF after CR is one line end", "a\r\n\nb", {"a", "", "b"}, 1, 0, false},
      {"Ctrl-Z ends the text",
       "a\r\nb\x1A"
       "c\r\nd\r\n",
       {"a", "b"},
       0,
       0,
       true},
      {"Ctrl-Z at a line start",
       "a\r\n\x1A"
       "b\r\n",
       {"a"},
       0,
       0,
       true},
      {"long line keeps 255",
       std::string(300, 'x') + "\nnext",
       {std::string(255, 'x'), "next"},
       1,
       1,
       false},
      {"empty file", "", {}, 0, 0, false},
      {"spaces are kept", " a \r\n", {" a "}, 0, 0, false},
  };
  for (const SplitCase& c : cases) {
    const ConfigText text = SplitConfigLines(c.Bytes);
    EXPECT_EQ(text.Lines, c.Lines) << c.What;
    EXPECT_EQ(text.BareLfEnds, c.BareLfEnds) << c.What;
    EXPECT_EQ(text.CutLines, c.CutLines) << c.What;
    EXPECT_EQ(text.CtrlZ, c.CtrlZ) << c.What;
  }
}

ConfigText EightLines(const std::string& line6, const std::string& line7,
                      const std::string& line8) {
  ConfigText text;
  text.Lines = {"Board", "", "C:\\BBS", "C:\\BBS\\NODE1", "DOORS", line6, line7, line8};
  return text;
}

// The report's line for a topic that holds `phrase`; empty when there is none.
std::string LineWith(const CheckReport& report, const std::string& start,
                     const std::string& phrase) {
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

usage::DoorUsageRecord Record(const std::string& name, uint16_t year, uint16_t month, uint16_t day,
                              uint16_t uses = 1, int32_t minutes = 10) {
  usage::DoorUsageRecord record{};
  record.DoorName = name;
  record.Uses = uses;
  record.LastUsed = {year, month, day, 0};
  record.TotalMinutes = minutes;
  return record;
}

TEST(CheckDoorDataTest, AUseGoesToItsRecordElseTheFirstDeletedSlotElseTheEnd) {
  const std::vector<usage::DoorUsageRecord> records = {
      Record("CHESS", 2026, 12, 20), Record("<deleted>", 2026, 1, 1), Record("TW", 2026, 12, 20),
      Record("<deleted>", 2026, 1, 1), Record("Chess", 2026, 12, 20)};
  struct Case {
    const char* Name;
    uint32_t Record;
    bool Added;
  } cases[] = {{"CHESS", 0, false}, {"Chess", 4, false}, {"NEW", 1, true}, {"TW", 2, false}};
  for (const Case& c : cases) {
    const UseSlot slot = SlotForUse(records, c.Name);
    EXPECT_EQ(slot.Record, c.Record) << c.Name;
    EXPECT_EQ(slot.Added, c.Added) << c.Name;
  }
  const std::vector<usage::DoorUsageRecord> full = {Record("CHESS", 2026, 12, 20)};
  EXPECT_EQ(SlotForUse(full, "NEW").Record, 1u);
  EXPECT_TRUE(SlotForUse({}, "NEW").Added);
}

TEST(CheckDoorDataTest, ThePlanAgesRecordsOnTheClocksDate) {
  test::FakeServices services;
  services.State().Date = {2026, 12, 22, 2};
  DoorDataState state{};
  state.Exists = true;
  state.Openable = true;
  state.Records = {Record("CHESS", 2026, 12, 1, 4, 40), Record("OLDIE", 2026, 12, 15),
                   Record("GONE", 2026, 12, 7), Record("FRESH", 2026, 12, 16)};
  CheckedSettings settings{};
  settings.OldDays = 7;
  settings.PurgeDays = 15;
  CheckReport report;
  CheckDoorDataPlan(report, state, {{4, "CHESS", 25}, {6, "NEW", 3}, {8, "CHESS", 5}}, settings);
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
  EXPECT_FALSE(report.Stopped);
}

TEST(CheckDoorDataTest, WithoutTheFileOnlyACountedDoorLetsTheBulletinPassOpenIt) {
  test::FakeServices services;
  CheckedSettings settings{};
  settings.OldDays = 7;
  settings.PurgeDays = 15;
  {
    CheckReport report;
    CheckDoorDataPlan(report, DoorDataState{}, {}, settings);
    ASSERT_TRUE(report.Stopped);
    EXPECT_EQ(report.Stop.Message, "ERROR: Unable to open Door Data File");
  }
  {
    CheckReport report;
    DoorDataState state{};
    state.Creatable = true;
    CheckRecording(report, state);
    CheckDoorDataPlan(report, state, {{3, "CHESS", 5}}, settings);
    EXPECT_FALSE(report.Stopped);
    EXPECT_NE(LineWith(report, "ok record 0:", "new record at the end"), "");
  }
  {
    CheckReport report;
    DoorDataState state{};
    CheckRecording(report, state);
    ASSERT_TRUE(report.Stopped);
    EXPECT_EQ(report.Stop.Message, "ERROR: Unable to create Door Data File");
  }
}

TEST(CheckReportTest, TheFirstStopInTheRunsOrderDecides) {
  CheckReport report;
  EXPECT_EQ(CheckExitCode(report), 0);
  StopRun(report, StopKind::ConfigScreen, "Main BBS Path is incorrect");
  StopRun(report, StopKind::ConfigScreen, "Node Path is incorrect");
  EXPECT_EQ(CheckExitCode(report), 1);
  EXPECT_EQ(ResultLine(report),
            "result: a run would show the configuration error screen with \"Main BBS Path is "
            "incorrect\" (exit code 1)");
  EXPECT_EQ(Quoted("a\x1b[0m\xB3"), "\"a\\x1B[0m\xB3\"");
}

}  // namespace
}  // namespace korvel::check
