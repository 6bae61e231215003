// The arithmetic of one door use on its record: one use more, the date, the minutes added.
// The count stops at 65,535 and the total at 2,147,483,647, so that neither wraps.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "usage/door_record.h"

namespace korvel::usage {

constexpr uint16_t kMaxUses = 0xFFFF;

void AddUse(DoorUsageRecord& record, const LastUsedDate& date, int16_t minutes);

// A door's first record. `nameField` is what the slot's name field held, so a reused slot
// keeps the bytes past the new name.
DoorUsageRecord NewDoorRecord(const std::string& name, const LastUsedDate& date, int16_t minutes,
                              const std::array<uint8_t, kDoorNameCapacity>& nameField);

}  // namespace korvel::usage
