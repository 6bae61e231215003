#include "bbs/caller_log.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/console.h"
#include "platform/system_services.h"
#include "run/failure_line.h"
#include "run/file_exists.h"
#include "run/run_warning.h"
#include "share/io_result.h"
#include "share/pstring.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "share/text_file.h"
#include "share/text_lines.h"

namespace korvel::bbs {
namespace {

constexpr std::size_t kReadCapacity = 255;
constexpr std::size_t kStoredCapacity = 80;

// The log reader's own failures: one plain line at the cursor, then the end of the program.
// Only a board with no caller log yet ends with code 0, with a warning on standard error all
// the same: every other failure loses the call's door uses, and such a run is no success
// (code 1).
[[noreturn]] void QuitWithMessage(const std::string& line, int exitCode) {
  if (exitCode != 0) {
    run::ReportFailure(line);
  } else {
    run::Warn(line + run::FileFailureDetail() + "; no call is counted");
  }
  platform::ConsoleWrite(line);
  platform::ConsoleNewLine();
  platform::Exit(exitCode);
}

[[noreturn]] void ReadFailed(std::string_view path) {
  QuitWithMessage(CallerLogReadFailed(path), kCallerLogCallLost);
}

// The lines of the call being read as they are stored, cut to 80 characters. They are kept
// here while the log is read, since in a big log nearly every line is dropped again at the
// next separator, and only the kept ones become strings at the end. Each is copied as 80
// bytes, whatever its length: past the line's end they are no part of it.
struct alignas(16) StoredLine {
  char Text[kStoredCapacity];
  uint8_t Size;
};
using StoredLines = std::array<StoredLine, run::kMaxLogLines + 1>;

void Store(StoredLine& entry, std::string_view line) {
  static_assert(kStoredCapacity <= share::kLineReadable);
  std::memcpy(entry.Text, line.data(), kStoredCapacity);
  entry.Size = static_cast<uint8_t>(std::min(line.size(), kStoredCapacity));
}

// A quick look that rules out nearly every line: a run of 40 asterisks within the 80 stored
// characters starts at one of the positions 0 to 40, so it covers position 39 or (starting
// at 40) position 79. It looks at the line as handed over, where those positions may always
// be read, without a branch on the line's length, which is the data's whim.
bool MayHoldSeparator(std::string_view line) {
  static_assert(CallSeparator.size() == 40 && kStoredCapacity == 80 &&
                kStoredCapacity <= share::kLineReadable);
  const char* text = line.data();
  const unsigned at39 = unsigned{line.size() > 39} & unsigned{text[39] == '*'};
  const unsigned at79 = unsigned{line.size() > 79} & unsigned{text[79] == '*'};
  return (at39 | at79) != 0;
}

bool HoldsSeparator(std::string_view line) {
  return line.substr(0, kStoredCapacity).find(CallSeparator) != std::string_view::npos;
}

// The rest of the call after its 150th line, read by the same reads, up to the next separator
// or the end.
void ReadBeyond(share::TextFile& log, BeyondTheRun& beyond) {
  uint64_t number = run::kMaxLogLines;
  share::ReadLines(log, kReadCapacity, [&](std::string_view line, bool atEnd) {
    if (share::IoPending()) {
      beyond.Failed = true;
      return false;
    }
    if (IsCallSeparator(line)) {
      beyond.LaterCall = true;
      return false;
    }
    ++beyond.Lines;
    if (beyond.EachLine)
      beyond.EachLine(++number, line.substr(0, std::min(line.size(), kStoredCapacity)));
    return !atEnd;
  });
}

}  // namespace

std::string CallerLogPath(std::string_view mainBbsPath) {
  return Truncated(std::string(mainBbsPath) + "\\MWORK\\CALLERS.LOG");
}

std::string CallerLogOpenFailed(std::string_view path) {
  return "Error opening file: " + std::string(path) + "!";
}

std::string CallerLogReadFailed(std::string_view path) {
  return "Read error: " + std::string(path) + "!";
}

int CallerLogOpenExitCode(std::string_view path) {
  return run::FileExists(path) ? kCallerLogCallLost : kNoCallerLogYet;
}

void ReadCallerLog(std::string_view path, LogLineArray& logLines, int16_t& logLineCount,
                   uint64_t& callStart) {
  logLineCount = 0;
  callStart = 0;

  share::TextFile log{};
  if (!share::OpenSharedText(log, path, share::kAccessRead, share::kShareDenyNone)) {
    // A log that is there but cannot be opened (busy through every attempt, a host failure)
    // holds a call that is not counted.
    QuitWithMessage(CallerLogOpenFailed(path), CallerLogOpenExitCode(path));
  }
  // The open file is left to the end of the program to close. A lock refused through every
  // attempt, or lost, leaves the call uncounted.
  if (share::LockTextFile(log) != 0) ReadFailed(path);

  // A failed read or end test ends the program here: it is never taken for the end of the log.
  if (!ReadLatestCall(log, logLines, logLineCount, nullptr, &callStart)) ReadFailed(path);

  const uint16_t unlocked = share::UnlockTextFile(log);
  share::CloseText(log);
  if (share::IoResult() != 0 || unlocked != 0) ReadFailed(path);
}

bool ReadLatestCall(share::TextFile& log, LogLineArray& logLines, int16_t& logLineCount,
                    BeyondTheRun* beyond, uint64_t* callStart) {
  // A failed read or end test is pending when a line is handed over (the end test then takes
  // nothing), and stops the reading there.
  StoredLines stored;
  std::size_t count = 0;
  bool failed = false;
  bool ended = false;
  uint64_t lineNumber = 0;
  uint64_t separatorLine = 0;
  share::ReadLines(log, kReadCapacity, [&](std::string_view line, bool atEnd) {
    if (share::IoPending()) {
      failed = true;
      return false;
    }
    StoredLine& entry = stored[++count];
    Store(entry, line);
    ++lineNumber;
    // A separator anywhere in the stored characters starts a new call; it is not kept.
    if (IsCallSeparator(line)) {
      count = 0;
      separatorLine = lineNumber;
    }
    ended = atEnd;
    return !atEnd && count != static_cast<std::size_t>(run::kMaxLogLines);
  });
  logLineCount = static_cast<int16_t>(count);
  if (callStart != nullptr) *callStart = separatorLine;
  if (beyond != nullptr && !failed && !ended) ReadBeyond(log, *beyond);

  for (int16_t i = 1; i <= logLineCount; ++i) {
    const StoredLine& entry = stored[static_cast<std::size_t>(i)];
    logLines[static_cast<std::size_t>(i)].assign(entry.Text, entry.Size);
  }
  return !failed;
}

bool IsCallSeparator(std::string_view line) {
  return MayHoldSeparator(line) && HoldsSeparator(line);
}

}  // namespace korvel::bbs
