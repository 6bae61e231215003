// Read-ahead under a region lock. While a handle holds a region lock that covers the bytes
// being read, the host's file services may bring those bytes in with one large read and serve
// the program's small reads (the text file's 128-byte transfers) from it: no process that
// follows the board's locking writes bytes under another's lock, so what was read ahead is
// what the file holds. Nothing is read ahead beyond the locked bytes, nor where no lock of the
// handle covers the position (record files are locked at record numbers, not at their bytes).
// Any write, seek, lock or unlock through the handle, and its close, ends the read-ahead.
//
// This is the bookkeeping only, the same on every host. A host keeps one ReadAhead per open
// handle, next to the file position as the program sees it, and
//   - calls NoteLock / NoteUnlock after each lock / unlock through the handle succeeds;
//   - before a read at the program's position, serves what TakeReadAhead gives; when nothing
//     is held there and ReadAheadSpan is not 0, reads that many bytes into
//     StartReadAhead's buffer with one host read, reports them with ReadAheadFilled, and
//     serves from them; otherwise reads as usual;
//   - calls EndReadAhead before every write, seek, lock, unlock and close; when it answers
//     true, the host's own file position lies beyond the program's (bytes read ahead were not
//     delivered) and the host sets it back to the program's position.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace korvel::platform {

constexpr uint32_t kReadAheadBytes = 64 * 1024;

struct LockedRegion {
  uint64_t Start;
  uint64_t End;  // one past the last byte
};

struct ReadAhead {
  std::vector<LockedRegion> Locks;  // regions locked through the handle
  std::vector<uint8_t> Bytes;       // read ahead from file offset Start
  uint64_t Start = 0;
  std::size_t Held = 0;  // valid bytes in Bytes
  std::size_t Next = 0;  // the next of them to deliver
};

void NoteLock(ReadAhead& ahead, uint32_t offset, uint32_t length);
// Forgets every noted region that the unlocked one touches, so that no byte is ever taken as
// covered that the host might no longer hold locked.
void NoteUnlock(ReadAhead& ahead, uint32_t offset, uint32_t length);

// How many bytes from `position` one host read may bring in ahead: the run of bytes from
// `position` that held locks cover, at most kReadAheadBytes. 0 when no lock covers `position`
// or the run is no longer than the `count` bytes asked for (nothing to gain).
uint32_t ReadAheadSpan(const ReadAhead& ahead, uint64_t position, uint32_t count);

// Room for `span` bytes to be read ahead from `position`; what was held before is dropped.
uint8_t* StartReadAhead(ReadAhead& ahead, uint64_t position, uint32_t span);
void ReadAheadFilled(ReadAhead& ahead, std::size_t got);

// Copies up to `count` bytes held for `position` to `out`; gives how many (0 when nothing is
// held there). Inline: every small read under a lock comes here.
inline std::size_t TakeReadAhead(ReadAhead& ahead, uint64_t position, uint8_t* out,
                                 std::size_t count) {
  if (ahead.Next >= ahead.Held || ahead.Start + ahead.Next != position) return 0;
  const std::size_t n = count < ahead.Held - ahead.Next ? count : ahead.Held - ahead.Next;
  std::memcpy(out, ahead.Bytes.data() + ahead.Next, n);
  ahead.Next += n;
  return n;
}

// Drops what is held. True when some of it was never delivered.
bool EndReadAhead(ReadAhead& ahead);

}  // namespace korvel::platform
