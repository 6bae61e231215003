/*
 * Turns a door record into the texts of its bulletin row and the spaces that align them.
 * MakeRecordFields keeps texts and fills apart; PlainRowBody joins them in column order, and
 * FinalFill measures that joined row to learn how much space is left.
 */
#include "bulletin/record_fields.h"

#include "bulletin/bulletin_pass.h"
#include "bulletin/frame_chars.h"
#include "run/config_file.h"

namespace korvel::bulletin {
namespace {

// Pads but never cuts: 5 gives "05", and 125 hours stay "125".
std::string TwoDigits(int32_t value) {
  std::string text = run::IntToStr(value);
  return value < 10 ? "0" + text : text;
}

// The spaces that right-align `text` in a column of `width`.
std::string FillBefore(const std::string& text, int width) {
  return PadSpaces(width - static_cast<int>(text.size()));
}

}  // namespace

std::string DateText(uint16_t month, uint16_t day, uint16_t year) {
  return TwoDigits(month) + "-" + TwoDigits(day) + "-" + run::IntToStr(year);
}

std::string TimeText(int32_t minutes) {
  return TwoDigits(minutes / 60) + ":" + TwoDigits(minutes % 60);
}

// 125 minutes over 2 uses give 62 whole minutes, shown as "01:02"; a record without uses shows
// "00:00" rather than dividing by zero.
std::string AverageTimeText(int32_t totalMinutes, uint16_t uses) {
  if (uses == 0) return TimeText(0);
  return TimeText(static_cast<uint16_t>(totalMinutes / int32_t{uses}));
}

RecordFields MakeRecordFields(const usage::DoorUsageRecord& record, bool old) {
  RecordFields f;
  f.DoorName = record.DoorName;
  f.DoorFill = PadSpaces(kDoorColumnWidth - static_cast<int>(f.DoorName.size()));
  f.Date = DateText(record.LastUsed.Month, record.LastUsed.Day, record.LastUsed.Year);
  f.Total = TimeText(record.TotalMinutes);
  f.TotalFill = FillBefore(f.Total, kTotalColumnWidth);
  f.Uses = run::IntToStr(record.Uses);
  f.UsesFill = FillBefore(f.Uses, kUsesColumnWidth);
  f.Average = old ? std::string(kOldMark) : AverageTimeText(record.TotalMinutes, record.Uses);
  f.AverageFill = FillBefore(f.Average, kAverageColumnWidth);
  return f;
}

std::string PlainRowBody(const RecordFields& f) {
  return std::string(1, kFrameVertical) + f.DoorName + f.DoorFill + f.Date + f.TotalFill + f.Total +
         f.UsesFill + f.Uses + f.AverageFill + f.Average;
}

// Measured on the plain row, since colour sequences would add bytes that take up no column.
std::string FinalFill(const RecordFields& fields) {
  return PadSpaces(kRowWidth - 1 - static_cast<int>(PlainRowBody(fields).size()));
}

}  // namespace korvel::bulletin
