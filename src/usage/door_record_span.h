// Reading records of KORVEL.DAT that nothing is written back to under the same lock (the
// search for a door, the bulletins' rows): a span of consecutive records is read in one
// transfer under one shared lock of all their regions, so that a node passing the whole file
// makes a few lock calls and reads, not two locks and a read for every record. The lock meets
// exactly the locks that the records' own would meet, so a node writing any of them (which
// holds that record's exclusive lock) and this read never overlap.
#pragma once
#include <cstdint>
#include <vector>

#include "share/record_file.h"
#include "usage/door_record.h"

namespace korvel::usage {

// The most records read under one lock (6,656 bytes).
inline constexpr uint32_t kSpanRecords = 128;

// Reads up to `count` records from `first` into `records`: the whole records found there,
// fewer (or none) where the file ends, or ends in a fragment that is no whole record. Where
// another node's lock refuses the transfer itself (locks that keep other handles out of the
// locked bytes), the span is read again record by record, each under its own shared lock, as
// any transfer refused so is waited for. 0 on success, otherwise the DOS code of the lock,
// transfer or unlock that failed; `records` then holds nothing usable, and nothing is left
// locked but what a failed unlock may have kept.
uint16_t ReadDoorRecordSpan(share::RecordFile& f, uint32_t first, uint32_t count,
                            std::vector<DoorRecordBytes>& records);

}  // namespace korvel::usage
