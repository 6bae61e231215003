// Door data file fixtures: KORVEL.DAT written from records in a scratch directory, read back
// record by record, the fake clock (a waiting key ends every countdown at once, the program's
// end throws test::ProgramExit) and a fresh console.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "support/fake_services.h"
#include "support/scratch_dir.h"
#include "support/screen_text.h"
#include "usage/door_data_file.h"
#include "usage/door_record.h"

namespace korvel::test {

inline constexpr usage::LastUsedDate kOldDate{1995, 7, 3, 1};
// The fake clock's date.
inline constexpr usage::LastUsedDate kToday{2026, 12, 22, 2};

inline usage::DoorUsageRecord Door(std::string_view name, uint16_t uses = 1, int32_t minutes = 10,
                                   usage::LastUsedDate date = kOldDate) {
  usage::DoorUsageRecord record{};
  record.DoorName = std::string(name);
  record.Uses = uses;
  record.LastUsed = date;
  record.TotalMinutes = minutes;
  return record;
}

inline usage::DoorUsageRecord Deleted() { return Door(usage::kDeletedName, 3, 60); }

inline std::string RecordBytes(const usage::DoorUsageRecord& record) {
  const usage::DoorRecordBytes bytes = usage::EncodeDoorRecord(record);
  return std::string(bytes.begin(), bytes.end());
}

// KORVEL.DAT in the current directory: the records, then `trailing` bytes.
inline void WriteDoorFile(const std::vector<usage::DoorUsageRecord>& records,
                          std::string_view trailing = {}) {
  std::string bytes;
  for (const auto& record : records) bytes += RecordBytes(record);
  bytes += trailing;
  WriteFile(usage::kDoorDataFileName, bytes);
}

inline std::string DoorFileBytes() { return ReadFile(usage::kDoorDataFileName); }

// The whole records of KORVEL.DAT.
inline std::vector<usage::DoorUsageRecord> ReadDoorFile() {
  const std::string bytes = DoorFileBytes();
  std::vector<usage::DoorUsageRecord> records;
  for (std::size_t at = 0; at + usage::kDoorRecordSize <= bytes.size();
       at += usage::kDoorRecordSize) {
    usage::DoorRecordBytes raw{};
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(bytes[at + i]);
    records.push_back(usage::DecodeDoorRecord(raw));
  }
  return records;
}

// Record n of KORVEL.DAT alone, for files too large to read whole (zeros past the end).
inline usage::DoorUsageRecord ReadDoorRecordAt(uint64_t n) {
  std::ifstream file(usage::kDoorDataFileName, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(n * usage::kDoorRecordSize));
  usage::DoorRecordBytes raw{};
  file.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  return usage::DecodeDoorRecord(raw);
}

// Compares what a record means: name, uses, date and minutes.
inline void ExpectSameDoor(const usage::DoorUsageRecord& actual,
                           const usage::DoorUsageRecord& expected) {
  EXPECT_EQ(actual.DoorName, expected.DoorName);
  EXPECT_EQ(actual.Uses, expected.Uses) << actual.DoorName;
  EXPECT_EQ(actual.TotalMinutes, expected.TotalMinutes) << actual.DoorName;
  EXPECT_EQ(actual.LastUsed.Year, expected.LastUsed.Year) << actual.DoorName;
  EXPECT_EQ(actual.LastUsed.Month, expected.LastUsed.Month) << actual.DoorName;
  EXPECT_EQ(actual.LastUsed.Day, expected.LastUsed.Day) << actual.DoorName;
  EXPECT_EQ(actual.LastUsed.DayOfWeek, expected.LastUsed.DayOfWeek) << actual.DoorName;
}

inline void ExpectDoorFile(const std::vector<usage::DoorUsageRecord>& expected) {
  const std::vector<usage::DoorUsageRecord> actual = ReadDoorFile();
  ASSERT_EQ(actual.size(), expected.size());
  EXPECT_EQ(DoorFileBytes().size(), expected.size() * usage::kDoorRecordSize);
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    ExpectSameDoor(actual[i], expected[i]);
  }
}

// Records a use of ZORK; the exit code when that ended the program, -1 when it returned.
inline int ExitCodeOfRecordingZork() {
  try {
    usage::RecordDoorUse("ZORK", 5);
  } catch (const ProgramExit& exit) {
    return exit.Code;
  }
  return -1;
}

class UsageTest : public ::testing::Test {
 protected:
  UsageTest() {
    services_.State().KeyWaiting = true;
    platform::ConsoleResetForTest();
  }

  FakeServicesState& Fake() { return services_.State(); }

  ScratchDir scratch_;
  FakeServices services_;
};

}  // namespace korvel::test
