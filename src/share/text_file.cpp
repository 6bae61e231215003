#include "share/text_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/dos_error.h"
#include "share/file_open_mode.h"
#include "share/io_result.h"
#include "share/written_files.h"

namespace korvel::share {
namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kCtrlZ = 26;

std::string_view NameOf(const TextFile& f) { return std::string_view(f.Name); }

// The driver below the text operations: open, transfer (fill or drain), flush and close.
// Each returns 0 or the DOS error code.

uint16_t DriverOpen(TextFile& f) {
  platform::DosHandle handle = platform::kNoHandle;
  uint16_t code;
  if (f.State == TextState::Output) {
    // The create takes no mode: the handle is read and write in compatibility mode.
    code = platform::DosCreate(NameOf(f), f.Driver == TextDriver::Shared, handle);
  } else if (f.Driver == TextDriver::Shared) {
    code = platform::DosOpen(NameOf(f), FileOpenMode(), true, handle);
  } else {
    code = platform::DosOpen(NameOf(f), platform::kAccessRead | platform::kShareCompatibility,
                             false, handle);
  }
  if (code != platform::kDosOk) return code;
  f.Handle = handle;
  f.BufferPos = 0;
  f.BufferEnd = 0;
  f.Gathered.clear();
  return platform::kDosOk;
}

uint16_t DriverFill(TextFile& f) {
  uint16_t done = 0;
  uint16_t code = platform::Transfers().Read(f.Handle, f.Buffer, kTextBufferSize, done);
  f.BufferPos = 0;
  if (code != platform::kDosOk) {
    f.BufferEnd = 0;
    return code;
  }
  f.BufferEnd = std::min<uint16_t>(done, kTextBufferSize);
  MapLineEnds(f.Buffer, f.BufferEnd, f.LineEnds);
  if (f.BareLfs == BareLf::EndsLine) MarkLineFeeds(f.Buffer, f.BufferEnd, f.LineEnds);
  return platform::kDosOk;
}

uint16_t DriverDrain(TextFile& f) {
  if (f.Gathered.empty()) return platform::kDosOk;
  const std::size_t count = f.Gathered.size();
  uint16_t done = 0;
  uint16_t code =
      platform::Transfers().Write(f.Handle, f.Gathered.data(), static_cast<uint16_t>(count), done);
  f.Gathered.clear();
  if (code != platform::kDosOk) return code;
  // DOS stores what fits on a full disk and says how much without an error; both drivers
  // insist on every byte, so text that never reached the file is not taken as written.
  if (done < count) return kDiskWriteError;
  return platform::kDosOk;
}

uint16_t DriverFlush(TextFile&) { return platform::kDosOk; }

uint16_t DriverClose(TextFile& f) {
  uint16_t code = platform::DosClose(f.Handle);
  f.BufferPos = 0;
  f.BufferEnd = 0;
  f.Gathered.clear();
  f.Gathered.shrink_to_fit();
  return code;
}

void Bind(TextFile& f, std::string_view name, TextDriver driver, BareLf bareLfs) {
  std::memset(f.Name, 0, sizeof f.Name);
  std::string_view kept = name.substr(0, kTextNameCapacity);
  std::copy(kept.begin(), kept.end(), f.Name);
  f.Handle = platform::kNoHandle;
  f.State = TextState::Closed;
  f.Driver = driver;
  f.BareLfs = bareLfs;
  f.BufferPos = 0;
  f.BufferEnd = 0;
}

void Open(TextFile& f, TextState state) {
  // A file still open is closed first, so no handle is lost.
  if (f.State != TextState::Closed) CloseText(f);
  f.State = state;
  f.BufferPos = 0;
  f.BufferEnd = 0;
  uint16_t code = DriverOpen(f);
  if (code != platform::kDosOk) {
    f.State = TextState::Closed;
    SetIoResult(code);
  } else if (state == TextState::Output) {
    NoteWritten(f.Name);
  }
}

// Makes the next byte available in the buffer, filling it (one DOS read) when every byte has
// been delivered. False when the data has ended, when the fill failed (its code becomes the I/O
// result) or when a failure is pending: the reading then acts as if a Ctrl-Z stood there.
// A failure can only become pending inside a read through a fill, which empties the buffer,
// so the pending result needs looking at only when the buffer is used up.
bool Buffered(TextFile& f) {
  if (f.BufferPos < f.BufferEnd) return true;
  if (IoPending()) return false;
  uint16_t code = DriverFill(f);
  if (code != platform::kDosOk) {
    SetIoResult(code);
    return false;
  }
  return f.BufferEnd != 0;
}

// Checks that F is open in `state`; otherwise the runtime's code becomes the I/O result.
bool OpenFor(TextFile& f, TextState state) {
  if (f.State == state) return true;
  if (f.State == TextState::Closed) {
    SetIoResult(kFileNotOpen);
  } else {
    SetIoResult(state == TextState::Input ? kFileNotOpenForInput : kFileNotOpenForOutput);
  }
  return false;
}

static_assert(kTextWriteGather <= std::numeric_limits<uint16_t>::max());

void Append(TextFile& f, std::string_view text) {
  if (f.Gathered.capacity() < kTextWriteGather) f.Gathered.reserve(kTextWriteGather);
  while (!text.empty()) {
    const std::size_t room = kTextWriteGather - f.Gathered.size();
    const std::size_t count = std::min(room, text.size());
    f.Gathered.insert(f.Gathered.end(), text.begin(), text.begin() + count);
    text.remove_prefix(count);
    if (f.Gathered.size() >= kTextWriteGather) {
      uint16_t code = DriverDrain(f);
      if (code != platform::kDosOk) {
        SetIoResult(code);
        return;  // the rest of the text is dropped
      }
    }
  }
}

}  // namespace

void AssignText(TextFile& f, std::string_view name, BareLf bareLfs) {
  Bind(f, name, TextDriver::Ordinary, bareLfs);
}

void AssignSharedText(TextFile& f, std::string_view name) {
  Bind(f, name, TextDriver::Shared, BareLf::InLine);
}

void OpenTextForReading(TextFile& f) { Open(f, TextState::Input); }

void OpenTextForWriting(TextFile& f) { Open(f, TextState::Output); }

std::string ReadLine(TextFile& f, std::size_t capacity) {
  std::string line(capacity + kTextBufferSize - 1, '\0');
  line.resize(ReadLineTo(f, capacity, reinterpret_cast<uint8_t*>(line.data())));
  return line;
}

std::size_t ReadLineTo(TextFile& f, std::size_t capacity, uint8_t* out) {
  std::size_t kept = 0;
  if (IoPending() || !OpenFor(f, TextState::Input)) return kept;
  // One scan, a buffered span at a time, for the CR or Ctrl-Z (or LF, in a file whose bare LFs
  // end lines) that ends the line: the first `capacity` characters before it are kept and the
  // rest skipped. A CR is taken, and an LF right after it, and so is an LF that ends a line; a
  // Ctrl-Z, or the end of the data, which reads as one, is not. Each span
  // is copied as a whole buffer's worth, which the spare room after the buffer allows: a copy
  // of one size every time costs no guess at its size.
  static_assert(kTextBufferSpare >= kTextBufferSize - 1);
  while (Buffered(f)) {
    const std::size_t pos = f.BufferPos;
    const std::size_t end = f.BufferEnd;
    const std::size_t stop = std::min(NextLineEnd(f.LineEnds, pos), end);
    if (kept < capacity) {
      std::memcpy(out + kept, f.Buffer + pos, kTextBufferSize);
      kept += std::min(stop - pos, capacity - kept);
    }
    f.BufferPos = static_cast<uint16_t>(stop);
    if (stop < end) {
      if (f.Buffer[stop] == kCr) {
        ++f.BufferPos;
        if (Buffered(f) && f.Buffer[f.BufferPos] == kLf) ++f.BufferPos;
      } else if (f.Buffer[stop] == kLf) {  // marked only where a bare LF ends a line
        ++f.BufferPos;
      }
      break;
    }
  }
  SetIoResult(DriverFlush(f));
  return kept;
}

bool AtEndSlowly(TextFile& f) {
  if (IoPending() || !OpenFor(f, TextState::Input)) return true;
  return !Buffered(f) || f.Buffer[f.BufferPos] == kCtrlZ;
}

void WriteLine(TextFile& f, std::string_view text) {
  if (IoPending() || !OpenFor(f, TextState::Output)) return;
  Append(f, text);
  if (!IoPending()) Append(f, "\r\n");
  if (!IoPending()) SetIoResult(DriverFlush(f));
}

void FlushText(TextFile& f) {
  if (IoPending() || !OpenFor(f, TextState::Output)) return;
  SetIoResult(DriverDrain(f));
}

void CloseText(TextFile& f) {
  if (f.State == TextState::Closed) {
    SetIoResult(kFileNotOpen);
    return;
  }
  uint16_t failure = platform::kDosOk;
  if (f.State == TextState::Output) {
    uint16_t code = DriverDrain(f);
    if (code != platform::kDosOk) failure = code;
  }
  uint16_t code = DriverClose(f);
  if (code != platform::kDosOk) failure = code;
  f.State = TextState::Closed;
  SetIoResult(failure);
}

platform::DosHandle TextFileHandle(const TextFile& f) { return f.Handle; }

}  // namespace korvel::share
