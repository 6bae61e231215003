#include "check/check_caller_log.h"

#include "bbs/caller_log.h"
#include "check/check_files.h"
#include "check/check_text_reads.h"
#include "platform/dos_error.h"
#include "platform/file_probe.h"
#include "share/io_result.h"
#include "share/region_lock.h"
#include "share/text_file.h"
#include "usage/log_scan.h"

namespace korvel::check {
namespace {

// Door lines past the last line read named one by one; the rest are counted.
constexpr std::size_t kMostDoorsListed = 100;
// The end of the log looked at for the line ends of a call that reads as no lines.
constexpr uint64_t kLook = 65536;

void ReadFailed(CallState& c, std::string_view what);
void ReportCall(CallState& c);

}  // namespace

void ReadLog(CallState& c) {
  const std::string path = bbs::CallerLogPath(c.Settings.MainBbsPath);
  const std::string openFailed = bbs::CallerLogOpenFailed(path);
  const std::string lockFailed = bbs::CallerLogReadFailed(path);
  const FileState state = CheckEntry(c.Report, "CALLERS.LOG", path, RunUse::Read);
  if (state.Entry.Kind == platform::EntryKind::PlainFile)
    CheckSharing(c.Report, "CALLERS.LOG", path, kReadShared, false,
                 "ends with " + Quoted(openFailed));

  share::TextFile log{};
  const uint16_t code = OpenBoardText(log, "CALLERS.LOG", path);
  if (code != platform::kDosOk) {
    if (state.Usable)
      Add(c.Report, Severity::Error, "CALLERS.LOG",
          "cannot be opened for reading: " + DosCodeText(code));
    // Only a board with no caller log yet ends a run with code 0; a log that is there but
    // cannot be opened holds a call that is not counted.
    StopRun(c.Report, StopKind::CallerLogLine, openFailed, bbs::CallerLogOpenExitCode(path));
    Add(c.Report, Severity::Error, "call", "no call to look at: the caller log cannot be read");
    return;
  }
  CheckRegion(c.Report, "CALLERS.LOG", share::TextFileHandle(log), 0, share::WholeFileLockLength,
              false, "ends with " + Quoted(lockFailed));
  // The run's whole-file lock, for reading, tried once: under it the log is read ahead as a
  // run reads it. Refused, the log is read all the same, only more slowly.
  const bool locked = TryReadLock(log);

  bbs::BeyondTheRun beyond;
  beyond.EachLine = [&c](uint64_t number, std::string_view text) {
    if (!usage::IsDoorLine(text)) return;
    if (++c.UnreadDoorCount <= kMostDoorsListed) c.UnreadDoors.emplace_back(number, text);
  };
  if (!bbs::ReadLatestCall(log, c.Lines, c.Count, &beyond, &c.CallStart)) {
    ReadFailed(c, "a read of the caller log failed");
  } else {
    c.UnreadLines = beyond.Lines;
    c.LaterCall = beyond.LaterCall;
  }
  share::IoResult();
  if (locked) ReleaseReadLock(log);
  CloseBoardText(log);
  ReportCall(c);
}

namespace {

void ReadFailed(CallState& c, std::string_view what) {
  c.LogUnread = true;
  const uint16_t code = share::IoResult();
  Add(c.Report, Severity::Error, "CALLERS.LOG", std::string(what) + ": " + DosCodeText(code));
  StopRun(c.Report, StopKind::CallerLogLine,
          bbs::CallerLogReadFailed(bbs::CallerLogPath(c.Settings.MainBbsPath)),
          bbs::kCallerLogCallLost);
}

void ReportCall(CallState& c) {
  if (c.LogUnread) return;
  if (c.Count == 0) {
    // Lines appended with LF ends read as one line with the separator: the latest call then
    // has no lines, however long the log is before them.
    const uint64_t bare = BareLfsAtEnd(bbs::CallerLogPath(c.Settings.MainBbsPath), kLook);
    if (bare > 0)
      Add(c.Report, Severity::Warning, "CALLERS.LOG",
          "its lines end with bare LFs (" + std::to_string(bare) +
              " in its last 64 KiB): the board and korvel end a line at a CR only, so the "
              "lines appended with them read as one line with the separator, and the latest "
              "call as no lines: no door counts");
    else
      Add(c.Report, Severity::Warning, "call",
          "the log ends with a separator: the latest call has no lines, so no door counts");
    return;
  }
  for (int i = 1; i <= c.Count; ++i)
    if (c.Lines[i].find('\n') != std::string::npos)
      Add(c.Report, Severity::Warning, "call line " + std::to_string(i), BareLfText(c.Lines[i]));
  Add(c.Report, Severity::Ok, "call",
      "the latest call has " +
          Plural(static_cast<uint64_t>(c.Count) + c.UnreadLines, "line", "lines") +
          " after the last separator");
  if (c.UnreadLines > 0)
    Add(c.Report, Severity::Warning, "call",
        "lines past " + LastRead() + " are not read: a run reads the call's first " + LastRead() +
            " lines and not the " + Plural(c.UnreadLines, "line", "lines") + " after them");
  if (c.LaterCall)
    Add(c.Report, Severity::Warning, "call",
        "a later call begins after line " + std::to_string(c.Count + c.UnreadLines) +
            " of this one: a run stops at " + LastRead() + " lines and never sees it");
}

}  // namespace

}  // namespace korvel::check
