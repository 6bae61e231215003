// How the check reads a board's text files (the caller log, the menus): opened once for
// reading as a run opens them, only when they are plain files, every host call under the
// watch, the run's whole-file read lock tried once.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_files.h"
#include "share/text_file.h"

namespace korvel::check {

inline constexpr uint8_t kReadShared = platform::kAccessRead | platform::kShareDenyNone;

// The board reads its text files by the DOS rule: a line ends at a CR. A bare LF (as a Linux
// editor or `echo >>` writes it) is an ordinary character, so the lines on either side of it
// are read as one. Says so for a line that holds one, quoting both sides.
std::string BareLfText(std::string_view line);

// Bare LFs (not after a CR) in the last `look` bytes of a board text file: how the lines at
// its end, where the latest call stands, end. 0 when it cannot be read.
uint64_t BareLfsAtEnd(std::string_view dosName, uint64_t look);

// While the check reads a board text file: its transfers under the watch.
struct ReadsWatched {
  platform::DosTransfers Saved = platform::Transfers();
  ReadsWatched();
  ~ReadsWatched();
  ReadsWatched(const ReadsWatched&) = delete;
  ReadsWatched& operator=(const ReadsWatched&) = delete;
};

// Opens a text file of the board for reading as a run does (open-mode byte 0x40), once, and
// only a plain file: the open of a FIFO would let a writer that waits on it through, and a
// device or socket is no board file. Anything else is not opened: 2 (file not found), as the
// run's open gives it.
uint16_t OpenBoardText(share::TextFile& f, std::string_view topic, std::string_view dosName);
void CloseBoardText(share::TextFile& f);

// A whole-file lock as a run takes it on a file open for reading only, a read claim: one
// attempt, no wait. True when taken.
bool TryReadLock(share::TextFile& f);
void ReleaseReadLock(share::TextFile& f);

}  // namespace korvel::check
