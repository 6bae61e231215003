// Where text lines end in a text file's buffer: one bit for every CR or Ctrl-Z among the bytes
// that a fill brought. The map is made once per fill, looking at 16 bytes at a time where the
// processor can, so that finding where each line ends is then a bit search, not a walk.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

namespace korvel::share {

constexpr std::size_t kLineEndMapBytes = 128;

struct LineEndMap {
  uint64_t Bits[kLineEndMapBytes / 64];
};

// Marks every CR (13) and Ctrl-Z (26) of the first `count` bytes (at most 128); nothing after.
void MapLineEnds(const uint8_t* bytes, std::size_t count, LineEndMap& map);

// Marks every LF (10) of the first `count` bytes (at most 128) as well, for a file in which a
// bare LF ends a line.
void MarkLineFeeds(const uint8_t* bytes, std::size_t count, LineEndMap& map);

// The index of the first marked byte at or after `from` (below 128); 128 when there is none.
inline std::size_t NextLineEnd(const LineEndMap& map, std::size_t from) {
  const std::size_t word = from / 64;
  const uint64_t here = map.Bits[word] >> (from % 64);
  if (here != 0) return from + static_cast<std::size_t>(__builtin_ctzll(here));
  if (word == 0 && map.Bits[1] != 0)
    return 64 + static_cast<std::size_t>(__builtin_ctzll(map.Bits[1]));
  return kLineEndMapBytes;
}

// The marks of `map` at or after `from` (below 128).
inline LineEndMap MarksFrom(const LineEndMap& map, std::size_t from) {
  const uint64_t atOrAfter = ~uint64_t{0} << (from % 64);
  if (from < 64) return {{map.Bits[0] & atOrAfter, map.Bits[1]}};
  return {{0, map.Bits[1] & atOrAfter}};
}

// The index of the first mark of `marks`, which is cleared; 128 when there is none. A reader
// that goes through a buffer's lines in order takes each line's end so.
inline std::size_t TakeFirstMark(LineEndMap& marks) {
  if (marks.Bits[0] != 0) {
    const std::size_t at = static_cast<std::size_t>(std::countr_zero(marks.Bits[0]));
    marks.Bits[0] &= marks.Bits[0] - 1;
    return at;
  }
  const std::size_t at = 64 + static_cast<std::size_t>(std::countr_zero(marks.Bits[1]));
  marks.Bits[1] &= marks.Bits[1] - 1;
  return at;
}

}  // namespace korvel::share
