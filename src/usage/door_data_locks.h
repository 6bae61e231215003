// The lock regions of KORVEL.DAT that every node follows: record n is guarded by the region at
// offset n (the record number, not its byte position) with the record size as length, so the
// regions of neighbouring records overlap; a node that adds a new door holds one more byte,
// beyond every record's region, for as long as it searches and writes.
#pragma once
#include <cstdint>

#include "platform/dos_files.h"
#include "usage/door_record.h"

namespace korvel::usage {

struct LockSpan {
  uint32_t Offset;
  uint32_t Length;
};

// The region of record n.
constexpr LockSpan DoorRecordRegion(uint32_t recordNumber) {
  return LockSpan{recordNumber, kDoorRecordSize};
}
// The regions of records first to first + count - 1 (count at least 1) as one: a lock of it
// meets exactly the locks that one of theirs would meet.
constexpr LockSpan DoorRecordsRegion(uint32_t first, uint32_t count) {
  return LockSpan{first, count - 1 + kDoorRecordSize};
}
// Nodes add new doors one at a time under this lock.
constexpr LockSpan kNewDoorRegion{0xFFFFFFF0u, 1};

// Each gives 0 on success, otherwise the DOS code of the attempt that ended the series; the
// locks are tried as every region lock of a run is.
uint16_t LockDoorRecord(platform::DosHandle handle, uint32_t recordNumber);
// A shared lock of record n's region, for a read that writes nothing back under it: other
// readers of the record go on, a node that writes it waits (and makes this one wait).
uint16_t LockDoorRecordShared(platform::DosHandle handle, uint32_t recordNumber);
uint16_t UnlockDoorRecord(platform::DosHandle handle, uint32_t recordNumber);
// A shared lock of the regions of `count` records from `first`, for one read of them all.
uint16_t LockDoorRecordsShared(platform::DosHandle handle, uint32_t first, uint32_t count);
uint16_t UnlockDoorRecords(platform::DosHandle handle, uint32_t first, uint32_t count);
uint16_t LockNewDoor(platform::DosHandle handle);
uint16_t UnlockNewDoor(platform::DosHandle handle);

}  // namespace korvel::usage
