// A board in a scratch directory for bulletin pass tests: KORVEL.DAT in the current
// directory, the bulletins under DISPLAY, a configuration file, and a fake clock whose date
// the records are aged against.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_pass.h"
#include "bulletin/expected_text.h"
#include "platform/console.h"
#include "platform/system_services.h"
#include "run/config_file.h"
#include "share/file_open_mode.h"
#include "support/child_process.h"
#include "support/fake_services.h"
#include "support/scratch_dir.h"
#include "support/screen_text.h"
#include "usage/door_data_file.h"

namespace korvel::bulletin::expect {

inline constexpr platform::DosDate kToday{1995, 7, 20, 4};

// The date `offset` days from kToday (negative: before it).
inline platform::DosDate DayFromToday(int offset) {
  using namespace std::chrono;
  sys_days d = sys_days{year{kToday.Year} / kToday.Month / kToday.Day} + days{offset};
  year_month_day ymd{d};
  return {static_cast<uint16_t>(int{ymd.year()}), static_cast<uint16_t>(unsigned{ymd.month()}),
          static_cast<uint16_t>(unsigned{ymd.day()}),
          static_cast<uint16_t>(weekday{d}.c_encoding())};
}

// One 52-byte door record, little-endian; the name field past the name holds '~'.
inline std::string RecordBytes(std::string_view name, uint16_t uses, platform::DosDate date,
                               int32_t minutes) {
  std::string b(52, '\0');
  b[0] = static_cast<char>(name.size());
  for (std::size_t i = 0; i < 37; ++i) b[1 + i] = i < name.size() ? name[i] : '~';
  auto put = [&b](std::size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<char>(value >> (8 * i));
  };
  put(38, uses, 2);
  put(40, date.Year, 2);
  put(42, date.Month, 2);
  put(44, date.Day, 2);
  put(46, date.DayOfWeek, 2);
  put(48, static_cast<uint32_t>(minutes), 4);
  return b;
}

// A record aged `age` days, 2 uses and 10 minutes.
inline std::string AgedRecord(std::string_view name, int age) {
  return RecordBytes(name, 2, DayFromToday(-age), 10);
}

// What a purge leaves of a record: the name "<deleted>", every other byte as it was.
inline std::string Purged(std::string bytes) {
  bytes[0] = 9;
  bytes.replace(1, 9, "<deleted>");
  return bytes;
}

// The lock was tried 60 times, one second apart, before the error screen.
inline void ExpectSixtyOneSecondRetries(const std::vector<uint32_t>& delays) {
  ASSERT_GE(delays.size(), 60u);
  EXPECT_EQ(std::vector<uint32_t>(delays.begin(), delays.begin() + 60),
            std::vector<uint32_t>(60, 1000));
}

// A run that ends on an error leaves its files open, as the program's end would close them;
// so each case below writes bulletins of its own name.
struct FailureCase {
  const char* Base;
  const char* What;  // the bulletin locked, or which record transfer is blocked
  const char* Message;
};

// Another node: once released, records a use of a door and signals. Args: name, minutes, and
// the fake clock's year, month, day and day of the week.
KORVEL_CHILD_BODY(RecordDoorUseWhenReleased) {
  test::FakeServicesState& fake = test::FakeServicesInChild();
  fake.KeyWaiting = true;
  auto word = [&args](std::size_t i) { return static_cast<uint16_t>(std::stoul(args[i])); };
  fake.Date = platform::DosDate{word(2), word(3), word(4), word(5)};
  platform::ConsoleResetForTest();
  self.WaitForRelease();
  usage::RecordDoorUse(args[0], static_cast<int16_t>(std::stoi(args[1])));
  self.Signal();
  return 0;
}

class BulletinPassTest : public ::testing::Test {
 protected:
  static constexpr const char* kBase = "DISPLAY\\DOORS";
  static constexpr const char* kBoardName = "The Board";

  void SetUp() override {
    platform::ConsoleResetForTest();
    share::FileOpenMode() = 2;
    fake_.State().Date = kToday;
    fake_.State().KeyWaiting = true;
    test::MakeDirs(dir_.At("DISPLAY"));
    WriteConfig("", "");
  }

  // Lines 7 and 8; nullopt leaves the line out (the file then has six or seven lines).
  void WriteConfig(std::optional<std::string> line7, std::optional<std::string> line8) {
    std::string text =
        std::string(kBoardName) + "\r\nx\r\nC:\\BBS\r\nC:\\BBS\\NODE1\r\nDOORS\r\n10\r\n";
    if (line7) text += *line7 + "\r\n";
    if (line7 && line8) text += *line8 + "\r\n";
    test::WriteFile(dir_.At("KORVEL.CFG"), text);
  }

  // Line 9, after lines 7 and 8 of the configuration written last.
  void WritePageLine(const std::string& hostPath) {
    test::WriteFile(dir_.At("KORVEL.CFG"),
                    test::ReadFile(dir_.At("KORVEL.CFG")) + hostPath + "\r\n");
  }

  void WriteData(const std::vector<std::string>& records, std::string_view tail = "") {
    std::string bytes;
    for (const std::string& r : records) bytes += r;
    test::WriteFile(dir_.At("KORVEL.DAT"), bytes + std::string(tail));
  }
  std::string Data() const { return test::ReadFile(dir_.At("KORVEL.DAT")); }
  std::string DataRecord(std::size_t n) const { return Data().substr(52 * n, 52); }

  std::string AsciiBulletin() const { return test::ReadFile(dir_.At("DISPLAY/DOORS.BBS")); }
  std::string AnsiBulletin() const { return test::ReadFile(dir_.At("DISPLAY/DOORS.ANS")); }

  // The lines of a bulletin, which must end with the line end of its last line.
  static std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    EXPECT_TRUE(file.size() >= 2 && file.ends_with("\r\n")) << "bulletin ends with CR LF";
    EXPECT_EQ(file.find('\x1a'), std::string::npos) << "no end-of-file mark";
    std::size_t at = 0;
    for (std::size_t end; (end = file.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(file.substr(at, end - at));
    return lines;
  }

  // Runs the pass while a real second node records a use of `door`, right after this pass has
  // read its first record; the pass must return and the node end well.
  void RunWhileAnotherNodeRecords(const char* door, int16_t minutes) {
    test::ChildProcess node(test::ChildBodyCall{
        "RecordDoorUseWhenReleased",
        {door, std::to_string(minutes), std::to_string(fake_.State().Date.Year),
         std::to_string(fake_.State().Date.Month), std::to_string(fake_.State().Date.Day),
         std::to_string(fake_.State().Date.DayOfWeek)}});
    fake_.State().OnDateRead = [&node](test::FakeServicesState& s) {
      if (s.DateReads == 1) {
        node.Release();
        ASSERT_TRUE(node.WaitForSignal());
      }
    };
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_EQ(node.Wait(), 0);
    fake_.State().OnDateRead = nullptr;
  }

  // Runs WriteBulletins; the exit code when the program ended, nullopt when it returned.
  std::optional<int> Run(std::string_view base = kBase) {
    try {
      // The settings as a run decodes them from the configuration file.
      const std::vector<std::string> lines =
          run::ReadConfigLines("KORVEL.CFG", run::kConfigLinesRead);
      const BulletinSettings settings{kBoardName, run::DecodeOldDays(lines[6]),
                                      run::DecodePurgeDays(lines[7]),
                                      lines[run::kHtmlPageLine - 1]};
      WriteBulletins(base, settings);
    } catch (const test::ProgramExit& e) {
      return e.Code;
    }
    return std::nullopt;
  }

  static bool ScreenShows(std::string_view text) {
    for (int row = 1; row <= platform::ConsoleHeight(); ++row)
      if (test::ScreenRow(row).find(text) != std::string::npos) return true;
    return false;
  }

  // The ANSI bulletin shows the ASCII bulletin's lines and closes with the cursor sequence.
  void ExpectAnsiShowsAscii() const {
    std::vector<std::string> ascii = Lines(AsciiBulletin());
    std::vector<std::string> ansi = Lines(AnsiBulletin());
    ASSERT_EQ(ansi.size(), ascii.size() + 1);
    for (std::size_t i = 0; i < ascii.size(); ++i)
      ASSERT_EQ(StripAnsi(ansi[i]), ascii[i]) << "line " << i + 1;
    EXPECT_EQ(ansi.back(), kEscBack255);
  }

  test::ScratchDir dir_;
  test::FakeServices fake_;
};

// The fields of a record row on a one-page bulletin: the name and the average column.
inline std::string RowName(const std::string& row) {
  std::string name = row.substr(1, 38);
  return name.substr(0, name.find_last_not_of(' ') + 1);
}
inline std::string RowAverage(const std::string& row) { return row.substr(65, 10); }

}  // namespace korvel::bulletin::expect
