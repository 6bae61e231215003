// How old a door record is, and what the bulletin pass does with it: a record unused for
// OldDays shows "**OLD**" in place of its average; one unused for PurgeDays, or already
// named "<deleted>", is purged.
#pragma once
#include <cstdint>

#include "usage/door_record.h"

namespace korvel::bulletin {

struct RecordAgeing {
  uint32_t Age;  // days since the last use; 0 for a date after today
  bool Purged;
  bool Old;
};

RecordAgeing AgeRecord(const usage::DoorUsageRecord& record, uint32_t today, uint8_t oldDays,
                       uint8_t purgeDays);

}  // namespace korvel::bulletin
