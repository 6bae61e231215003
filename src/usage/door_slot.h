// Where a door use goes in KORVEL.DAT: the first record of the door's name, else the first
// deleted slot, else the end of the file. A trailing fragment that makes no whole record is
// neither a match nor a free slot. The search sees the records one by one, in order, so a
// reader of a file of any size walks it without holding it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "usage/door_record.h"

namespace korvel::usage {

struct SlotSearch {
  std::string Name;  // at most 37 characters
  std::optional<uint32_t> Found;
  std::optional<uint32_t> FreeSlot;
};

// Takes record n (nullptr: no whole record there); true when the search is over, the door's
// record found.
bool SeeRecord(SlotSearch& search, uint32_t recordNumber, const DoorUsageRecord* record);

struct SlotChoice {
  uint32_t Record;
  bool Added;   // the door has no record: a new one is made
  bool Reused;  // ... in a deleted slot, not at the end
};

// The choice once the search has seen records 0 to `recordCount` - 1 (or stopped at a match).
SlotChoice ChooseSlot(const SlotSearch& search, uint32_t recordCount);

bool IsDeletedSlot(const DoorUsageRecord& record);

}  // namespace korvel::usage
