/*
 * Applies a door use to a record in memory, either adding to an existing one or filling a new one.
 */
#include "usage/door_use.h"

#include <algorithm>
#include <limits>

namespace korvel::usage {

void AddUse(DoorUsageRecord& record, const LastUsedDate& date, int16_t minutes) {
  if (record.Uses < kMaxUses) ++record.Uses;
  record.LastUsed = date;
  // Summed in 64 bits because a 32-bit sum could overflow before the clamp: 2,147,483,640 plus 10
  // ends at 2,147,483,647.
  const int64_t total = int64_t{record.TotalMinutes} + minutes;
  record.TotalMinutes = static_cast<int32_t>(std::clamp<int64_t>(
      total, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

DoorUsageRecord NewDoorRecord(const std::string& name, const LastUsedDate& date, int16_t minutes,
                              const std::array<uint8_t, kDoorNameCapacity>& nameField) {
  DoorUsageRecord record{};
  record.DoorName = name;
  record.NameField = nameField;
  record.Uses = 1;
  record.LastUsed = date;
  record.TotalMinutes = minutes;
  return record;
}

}  // namespace korvel::usage
