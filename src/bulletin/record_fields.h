// The texts of one door record's bulletin row, with the fills that align them: the plain and
// the ANSI row are built from the same pieces, so both show the same characters.
#pragma once
#include <cstdint>
#include <string>

#include "usage/door_record.h"

namespace korvel::bulletin {

constexpr int kDoorColumnWidth = 38;
constexpr int kTotalColumnWidth = 10;
constexpr int kUsesColumnWidth = 6;
constexpr int kAverageColumnWidth = 10;
// The closing frame character stands in this column.
constexpr int kRowWidth = 79;

inline constexpr const char* kOldMark = "**OLD**";

struct RecordFields {
  std::string DoorName;
  std::string DoorFill;
  std::string Date;
  std::string TotalFill;
  std::string Total;
  std::string UsesFill;
  std::string Uses;
  std::string AverageFill;
  std::string Average;  // "**OLD**" or the average time
};

// Month, day and year as MM-DD-YYYY (a "0" in front of a month or day below 10).
std::string DateText(uint16_t month, uint16_t day, uint16_t year);
// Minutes as HH:MM (a "0" in front of hours or minutes below 10); 6000 gives 100:00.
std::string TimeText(int32_t minutes);
// The average minutes per use, cut to 16 bits as the column has always shown it; a record
// with no uses shows 00:00.
std::string AverageTimeText(int32_t totalMinutes, uint16_t uses);

// The row's pieces for a record (its name already "<deleted>" when purged).
RecordFields MakeRecordFields(const usage::DoorUsageRecord& record, bool old);

// The plain characters from the frame up to the average, without the final fill.
std::string PlainRowBody(const RecordFields& fields);
// The fill that puts the closing frame character in column 79.
std::string FinalFill(const RecordFields& fields);

}  // namespace korvel::bulletin
