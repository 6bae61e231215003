/*
 * Tracks the regions locked through a handle and one buffer of bytes read under them.
 * ReadAheadSpan sizes a read from those regions, and StartReadAhead empties the buffer and makes
 * room. Nothing counts as held until ReadAheadFilled sets the amount.
 */
#include "platform/read_ahead.h"

#include <algorithm>
#include <cstring>

namespace korvel::platform {

void NoteLock(ReadAhead& ahead, uint32_t offset, uint32_t length) {
  if (length == 0) return;
  ahead.Locks.push_back({offset, uint64_t{offset} + length});
}

void NoteUnlock(ReadAhead& ahead, uint32_t offset, uint32_t length) {
  const uint64_t start = offset;
  // A length of 0 counts as one byte here, so unlocking 0 bytes at 100 still drops a region from
  // 50 to 150.
  const uint64_t end = start + std::max<uint32_t>(length, 1);
  std::erase_if(ahead.Locks, [&](const LockedRegion& r) { return r.Start < end && start < r.End; });
}

uint32_t ReadAheadSpan(const ReadAhead& ahead, uint64_t position, uint32_t count) {
  // The end of the covered run from `position`, over regions that meet or overlap.
  uint64_t end = position;
  // Regions are in no order: with 100-200 noted before 0-100, position 0 reaches 200 only on the
  // second pass.
  for (bool grew = true; grew && end - position < kReadAheadBytes;) {
    grew = false;
    for (const LockedRegion& r : ahead.Locks) {
      if (r.Start <= end && end < r.End) {
        end = r.End;
        grew = true;
      }
    }
  }
  const uint64_t run = std::min<uint64_t>(end - position, kReadAheadBytes);
  return run > count ? static_cast<uint32_t>(run) : 0;
}

uint8_t* StartReadAhead(ReadAhead& ahead, uint64_t position, uint32_t span) {
  if (ahead.Bytes.size() < span) ahead.Bytes.resize(span);
  ahead.Start = position;
  ahead.Held = 0;
  ahead.Next = 0;
  return ahead.Bytes.data();
}

void ReadAheadFilled(ReadAhead& ahead, std::size_t got) {
  ahead.Held = std::min(got, ahead.Bytes.size());
}

bool EndReadAhead(ReadAhead& ahead) {
  const bool undelivered = ahead.Next < ahead.Held;
  ahead.Held = 0;
  ahead.Next = 0;
  return undelivered;
}

}  // namespace korvel::platform
