/*
 * Finds the record for a door use: SeeRecord gathers the match and the first deleted slot, and
 * ChooseSlot then ranks them.
 */
#include "usage/door_slot.h"

namespace korvel::usage {

bool IsDeletedSlot(const DoorUsageRecord& record) { return record.DoorName == kDeletedName; }

bool SeeRecord(SlotSearch& search, uint32_t recordNumber, const DoorUsageRecord* record) {
  if (record == nullptr) return false;
  if (record->DoorName == search.Name) {
    search.Found = recordNumber;
    return true;
  }
  // With deleted slots 3 and 7, 3 is kept; the search goes on, since a later record may still
  // match.
  if (!search.FreeSlot && IsDeletedSlot(*record)) search.FreeSlot = recordNumber;
  return false;
}

SlotChoice ChooseSlot(const SlotSearch& search, uint32_t recordCount) {
  if (search.Found) return SlotChoice{*search.Found, false, false};
  if (search.FreeSlot) return SlotChoice{*search.FreeSlot, true, true};
  return SlotChoice{recordCount, true, false};
}

}  // namespace korvel::usage
