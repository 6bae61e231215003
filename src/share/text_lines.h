// Reading a text file's lines one after another, for a reader of a big file (the caller log).
// ReadLines makes exactly the reads, fills and tests that ReadLine followed by AtEnd would,
// line after line, but hands each line over where it lies: a line that the buffer holds whole
// is neither copied nor costs a call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "share/io_result.h"
#include "share/line_ends.h"
#include "share/text_file.h"

namespace korvel::share {

// The longest capacity that ReadLines keeps (a larger one is taken as this): the longest text
// the program keeps.
constexpr std::size_t kMaxLinesCapacity = 255;
// How far past the start of a line handed over its bytes may be read, however short the line
// is: a reader may copy a line's first characters as one fixed-size piece. What lies past the
// line's end is no part of it.
constexpr std::size_t kLineReadable = 128;

// Reads lines from F as ReadLine(F, capacity) and then AtEnd(F) would, pair after
// pair, and hands each line with AtEnd's answer to take(line, atEnd) until take answers false.
// The line lies in F's buffer or in room of ReadLines' own and is valid during the call only;
// take must not use F nor leave an I/O result pending. A failed fill is pending when take is
// called (AtEnd answers true then, taking nothing), so a reader with checked reads looks at
// the result first.
template <typename Take>
void ReadLines(TextFile& f, std::size_t capacity, Take&& take) {
  static_assert(kTextBufferSize - 1 + kLineReadable <= kTextBufferSize + kTextBufferSpare);
  if (capacity > kMaxLinesCapacity) capacity = kMaxLinesCapacity;
  // No line that the buffer holds whole is cut by a capacity of at least its size.
  const bool wholeLinesFit = capacity >= kTextBufferSize;
  // A line that crosses a fill, or is cut, or ends at a Ctrl-Z or the data's end, is read
  // into here by ReadLineTo, with the room that ReadLineTo and kLineReadable ask for.
  uint8_t room[kMaxLinesCapacity + kTextBufferSize - 1 + kLineReadable] = {};
  for (;;) {
    // The lines that the buffer holds whole, each ended by a CR, with its LF (if any) and one
    // byte more in the buffer, which answers AtEnd without a fill, are handed over from it.
    // Nothing but a fill changes F's state or the I/O result, so they are looked at once.
    if (f.BufferPos < f.BufferEnd && f.State == TextState::Input && !IoPending()) {
      std::size_t pos = f.BufferPos;
      const std::size_t end = f.BufferEnd;
      LineEndMap ends = MarksFrom(f.LineEnds, pos);
      for (;;) {
        const std::size_t at = TakeFirstMark(ends);
        if (at + 1 >= end || !(wholeLinesFit || at - pos < capacity) || f.Buffer[at] != 13) break;
        const std::size_t next = at + 1 + (f.Buffer[at + 1] == 10);
        if (next >= end) break;
        f.BufferPos = static_cast<uint16_t>(next);
        const std::string_view line(reinterpret_cast<const char*>(f.Buffer + pos), at - pos);
        if (!take(line, f.Buffer[next] == 26)) return;
        pos = next;
      }
    }
    // The line at BufferPos the long way.
    const std::size_t kept = ReadLineTo(f, capacity, room);
    const bool atEnd = AtEnd(f);
    if (!take(std::string_view(reinterpret_cast<const char*>(room), kept), atEnd)) return;
  }
}

}  // namespace korvel::share
