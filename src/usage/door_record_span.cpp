/*
 * Reads a run of door records in one transfer under one shared lock, then splits the buffer into
 * records. If the transfer itself meets a lock violation, it falls back to locking and reading the
 * records singly.
 */
#include "usage/door_record_span.h"

#include <algorithm>
#include <array>

#include "platform/dos_error.h"
#include "share/io_result.h"
#include "usage/door_data_locks.h"

namespace korvel::usage {
namespace {

// The pending I/O result, taken: 0 when the last operation went through.
uint16_t Taken() { return share::IoResult(); }

// Record by record, each read under its own lock, as far as whole records go.
uint16_t ReadEachRecord(share::RecordFile& f, uint32_t first, uint32_t count,
                        std::vector<DoorRecordBytes>& records) {
  const platform::DosHandle handle = share::FileHandle(f);
  for (uint32_t n = first; n < first + count; ++n) {
    share::SeekRecord(f, n);
    if (const uint16_t code = Taken(); code != 0) return code;
    if (const uint16_t code = LockDoorRecordShared(handle, n); code != 0) return code;
    DoorRecordBytes bytes{};
    const bool whole = share::ReadRecord(f, bytes.data());
    const uint16_t readCode = Taken();
    if (const uint16_t code = UnlockDoorRecord(handle, n); code != 0) return code;
    // A short record marks the end of the file, so the records gathered so far stand and the
    // result is success.
    if (!whole) return share::IsShortRecord(readCode) ? platform::kDosOk : readCode;
    records.push_back(bytes);
  }
  return platform::kDosOk;
}

}  // namespace

uint16_t ReadDoorRecordSpan(share::RecordFile& f, uint32_t first, uint32_t count,
                            std::vector<DoorRecordBytes>& records) {
  records.clear();
  // The cap keeps the transfer within the buffer below: asked for 300, this reads at most 128, and
  // the caller must ask again for the rest.
  count = std::min(count, kSpanRecords);
  if (count == 0) return platform::kDosOk;
  const platform::DosHandle handle = share::FileHandle(f);
  share::SeekRecord(f, first);
  if (const uint16_t code = Taken(); code != 0) return code;
  if (const uint16_t code = LockDoorRecordsShared(handle, first, count); code != 0) return code;
  std::array<uint8_t, kSpanRecords * kDoorRecordSize> span;
  const uint32_t whole = share::ReadRecords(f, span.data(), count);
  // Taken before the unlock but judged after it, so a failed read still releases the region.
  const uint16_t readCode = Taken();
  if (const uint16_t code = UnlockDoorRecords(handle, first, count); code != 0) return code;
  // `records` is still empty here and the fallback seeks for each record, so it starts cleanly
  // from `first`.
  if (readCode == platform::kLockViolation) return ReadEachRecord(f, first, count, records);
  if (readCode != 0) return readCode;
  records.resize(whole);
  for (uint32_t i = 0; i < whole; ++i)
    std::copy_n(span.begin() + i * kDoorRecordSize, kDoorRecordSize, records[i].begin());
  return platform::kDosOk;
}

}  // namespace korvel::usage
