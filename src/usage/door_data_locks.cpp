/*
 * Maps record numbers to byte regions of the data file and hands them to the share layer's region
 * locks, returning its code unchanged. Each lock and its unlock build their span with the same
 * function, so a caller must unlock with the same record number, or the same first and count, that
 * it locked with.
 */
#include "usage/door_data_locks.h"

#include "share/region_lock.h"

namespace korvel::usage {

uint16_t LockDoorRecord(platform::DosHandle handle, uint32_t recordNumber) {
  const LockSpan span = DoorRecordRegion(recordNumber);
  return share::LockRegion(handle, span.Offset, span.Length);
}

uint16_t LockDoorRecordShared(platform::DosHandle handle, uint32_t recordNumber) {
  const LockSpan span = DoorRecordRegion(recordNumber);
  return share::LockRegionShared(handle, span.Offset, span.Length);
}

uint16_t UnlockDoorRecord(platform::DosHandle handle, uint32_t recordNumber) {
  const LockSpan span = DoorRecordRegion(recordNumber);
  return share::UnlockRegion(handle, span.Offset, span.Length);
}

// Records 10 to 12 (first 10, count 3) give offset 10 and length 54, ending at byte 63, where
// record 12's own region ends.
uint16_t LockDoorRecordsShared(platform::DosHandle handle, uint32_t first, uint32_t count) {
  const LockSpan span = DoorRecordsRegion(first, count);
  return share::LockRegionShared(handle, span.Offset, span.Length);
}

uint16_t UnlockDoorRecords(platform::DosHandle handle, uint32_t first, uint32_t count) {
  const LockSpan span = DoorRecordsRegion(first, count);
  return share::UnlockRegion(handle, span.Offset, span.Length);
}

uint16_t LockNewDoor(platform::DosHandle handle) {
  return share::LockRegion(handle, kNewDoorRegion.Offset, kNewDoorRegion.Length);
}

uint16_t UnlockNewDoor(platform::DosHandle handle) {
  return share::UnlockRegion(handle, kNewDoorRegion.Offset, kNewDoorRegion.Length);
}

}  // namespace korvel::usage
