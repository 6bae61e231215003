// Text files: lines read through a 128-byte buffer in front of a DOS handle, and written
// through a buffer of 60 KiB, so that a file of a few pages goes out in one or two writes (on
// a network file system every write is a round trip to the server). Two drivers: the
// ordinary one (opens read-only in compatibility mode, takes no part in sharing) and the
// shared one (opens with FileOpenMode and takes part in sharing).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "share/io_result.h"
#include "share/line_ends.h"

namespace korvel::share {

enum class TextState : uint8_t { Closed, Input, Output };
enum class TextDriver : uint8_t { Ordinary, Shared };
// What an LF that does not follow a CR is: an ordinary character of its line, as in every file
// of the board, or a line end, as a Linux editor writes one (the program's own configuration
// file, which no other program reads).
enum class BareLf : uint8_t { InLine, EndsLine };

constexpr std::size_t kTextBufferSize = 128;
// The text written gathers up to this many bytes (whole pages, within a DOS write's 65535)
// before it goes to the file, and the rest at a flush or the close; a write that fails is
// reported by the line that filled the buffer, or by the flush or the close.
constexpr std::size_t kTextWriteGather = 60 * 1024;
constexpr std::size_t kTextNameCapacity = 79;
// Room after the buffer's 128 bytes that no transfer reaches: a line read copies what it
// keeps in whole buffers' worth (ReadLineTo), and a reader of buffered lines may look up to
// 128 bytes past a line's start (text_lines.h), with no copy of a variable size.
constexpr std::size_t kTextBufferSpare = 128;

struct TextFile {
  char Name[kTextNameCapacity + 1];  // at most 79 characters, then a zero byte
  platform::DosHandle Handle;        // 65535 until the first open
  TextState State;
  TextDriver Driver;
  alignas(16) uint8_t Buffer[kTextBufferSize + kTextBufferSpare];  // Input: fills use 128
  uint16_t BufferPos;                                              // Input: next byte to deliver
  uint16_t BufferEnd;   // Input: valid bytes of the last fill
  LineEndMap LineEnds;  // Input: the CRs and Ctrl-Zs among them, and the LFs that end lines
  BareLf BareLfs;
  std::vector<uint8_t> Gathered;  // Output: the text not yet written, at most kTextWriteGather
};

// Bind F to a name; F is Closed afterwards and no file is touched.
void AssignText(TextFile& f, std::string_view name,  // ordinary driver
                BareLf bareLfs = BareLf::InLine);
void AssignSharedText(TextFile& f, std::string_view name);  // shared driver

// Open for reading (existing file) or for writing (create or cut). A failure becomes the
// pending I/O result and F stays Closed.
void OpenTextForReading(TextFile& f);
void OpenTextForWriting(TextFile& f);

// The next line, at most `capacity` characters (the rest of the line is skipped). A reader of
// many lines reads them with ReadLines (text_lines.h).
std::string ReadLine(TextFile& f, std::size_t capacity);
// The same into `out`, which has room for `capacity` + 127 bytes; gives the number of
// characters kept. The bytes after them in `out` are left as they happen to be.
std::size_t ReadLineTo(TextFile& f, std::size_t capacity, uint8_t* out);
// True when no more text follows (also while an I/O result is pending).
inline bool AtEnd(TextFile& f);
void WriteLine(TextFile& f, std::string_view text);  // text, CR, LF
// Writes the text still in the buffer to the file now, as a close would first; a failure
// becomes the pending I/O result.
void FlushText(TextFile& f);
void CloseText(TextFile& f);

platform::DosHandle TextFileHandle(const TextFile& f);

// ---- the common case of AtEnd, inline: a reader of a big file asks it for every line that
// crosses a fill. Everything else takes the long way, in text_file.cpp.

bool AtEndSlowly(TextFile& f);

inline bool AtEnd(TextFile& f) {
  if (f.BufferPos < f.BufferEnd && f.State == TextState::Input && !IoPending())
    return f.Buffer[f.BufferPos] == 26;
  return AtEndSlowly(f);
}

}  // namespace korvel::share
