#include "bulletin/record_ageing.h"

#include "bulletin/day_number.h"

namespace korvel::bulletin {

RecordAgeing AgeRecord(const usage::DoorUsageRecord& record, uint32_t today, uint8_t oldDays,
                       uint8_t purgeDays) {
  const usage::LastUsedDate& d = record.LastUsed;
  uint32_t lastUsed = DayNumber(d.Day, d.Month, d.Year);
  // A node whose clock runs ahead can date a use after today; such a record counts as new.
  // A date before 1900 (a zeroed or damaged record) is older than any limit.
  RecordAgeing a{};
  if (BeforeDayZero(d.Day, d.Month, d.Year))
    a.Age = UINT32_MAX;
  else
    a.Age = today > lastUsed ? today - lastUsed : 0;
  a.Purged = record.DoorName == usage::kDeletedName || a.Age >= purgeDays;
  a.Old = a.Age >= oldDays;
  return a;
}

}  // namespace korvel::bulletin
