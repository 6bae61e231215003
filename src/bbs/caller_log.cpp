#include "bbs/caller_log.h"

#include "platform/console.h"
#include "platform/system_services.h"
#include "share/io_result.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "share/text_file.h"

namespace korvel::bbs {
namespace {

constexpr std::size_t kReadCapacity = 255;
constexpr std::size_t kStoredCapacity = 80;

// The log reader's own failures: one plain line at the cursor, then a normal end (code 0).
[[noreturn]] void QuitWithMessage(std::string_view text, std::string_view path) {
  std::string line(text);
  line += path;
  line += '!';
  platform::ConsoleWrite(line);
  platform::ConsoleNewLine();
  platform::Exit(0);
}

// A quick look that rules out nearly every line: a run of 40 asterisks within the 80 stored
// characters starts at one of the positions 0 to 40, so it covers position 39 or (starting
// at 40) position 79.
bool MayHoldSeparator(const std::string& entry) {
  static_assert(CallSeparator.size() == 40 && kStoredCapacity == 80);
  return (entry.size() > 39 && entry[39] == '*') || (entry.size() > 79 && entry[79] == '*');
}

}  // namespace

void ReadCallerLog(std::string_view path, LogLineArray& logLines, int16_t& logLineCount) {
  logLineCount = 0;

  share::TextFile log{};
  if (!share::OpenSharedText(log, path, share::kAccessRead, share::kShareDenyNone)) {
    QuitWithMessage("Error opening file: ", path);
  }
  // The open file is left to the end of the program to close.
  if (share::LockTextFile(log) != 0) QuitWithMessage("Read error: ", path);

  for (;;) {
    ++logLineCount;
    // The line is read straight into its entry, reusing the entry's room, and cut to size.
    std::string& entry = logLines[static_cast<std::size_t>(logLineCount)];
    share::ReadLineInto(log, kReadCapacity, entry);
    share::CheckIo();
    if (entry.size() > kStoredCapacity) entry.resize(kStoredCapacity);
    // A separator anywhere in the stored characters starts a new call; it is not kept.
    if (MayHoldSeparator(entry) && entry.find(CallSeparator) != std::string::npos)
      logLineCount = 0;
    const bool atEnd = share::AtEnd(log);
    share::CheckIo();
    if (atEnd || logLineCount == app::kMaxLogLines) break;
  }

  share::UnlockTextFile(log);
  share::CloseText(log);
  share::CheckIo();
}

}  // namespace korvel::bbs
