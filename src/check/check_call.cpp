#include "check/check_call.h"

#include <algorithm>
#include <map>
#include <optional>

#include "bbs/caller_log.h"
#include "bbs/door_decision.h"
#include "bbs/door_menu.h"
#include "bbs/line_warnings.h"
#include "bbs/menu_lines.h"
#include "check/check_files.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/file_probe.h"
#include "platform/host_call_watch.h"
#include "run/file_exists.h"
#include "share/file_open_mode.h"
#include "share/io_result.h"
#include "share/pstring.h"
#include "share/region_lock.h"
#include "share/text_file.h"
#include "usage/counted_call.h"
#include "usage/counted_call_file.h"
#include "usage/door_record.h"
#include "usage/log_scan.h"

namespace korvel::check {
namespace {

constexpr uint8_t kReadShared = platform::kAccessRead | platform::kShareDenyNone;
// Door lines past line 150 named one by one; the rest are counted.
constexpr std::size_t kMostDoorsListed = 100;

// The board reads its text files by the DOS rule: a line ends at a CR. A bare LF (as a Linux
// editor or `echo >>` writes it) is an ordinary character, so the lines on either side of it
// are read as one. Says so for a line that holds one, quoting both sides.
std::string BareLfText(std::string_view line) { return bbs::BareLfWords(line, Quoted); }

// Bare LFs (not after a CR) in the first bytes of a board text file: how its lines end.
uint64_t BareLfsAtStart(std::string_view dosName) {
  constexpr std::size_t kLook = 65536;
  std::string bytes;
  if (ReadFileForCheck(dosName, 0, kLook, bytes) != platform::kDosOk) return 0;
  uint64_t bare = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) ++bare;
  return bare;
}

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The caller log and the menus are read through the text file's transfers, each of which the
// host call watch times, named after the file that the open before them named.
uint16_t WatchedRead(platform::DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t& done) {
  platform::WatchedHostCall watch("");
  return platform::HostTransfers().Read(handle, buffer, count, done);
}

// While the check reads a board text file: its transfers under the watch.
struct ReadsWatched {
  platform::DosTransfers Saved = platform::Transfers();
  ReadsWatched() { platform::Transfers().Read = WatchedRead; }
  ~ReadsWatched() { platform::Transfers() = Saved; }
  ReadsWatched(const ReadsWatched&) = delete;
  ReadsWatched& operator=(const ReadsWatched&) = delete;
};

// Opens a text file of the board for reading as a run does (open-mode byte 0x40), once, and
// only a plain file: the open of a FIFO would let a writer that waits on it through, and a
// device or socket is no board file. Anything else is not opened: 2 (file not found), as the
// run's open gives it.
uint16_t OpenBoardText(share::TextFile& f, std::string_view topic, std::string_view dosName) {
  platform::WatchedHostCall watch(std::string(topic) + "\t" + std::string(dosName));
  if (platform::ProbeEntry(dosName).Kind != platform::EntryKind::PlainFile)
    return platform::kFileNotFound;
  share::AssignSharedText(f, dosName);
  share::FileOpenMode() = kReadShared;
  share::OpenTextForReading(f);
  return share::IoResult();
}

// Calls on an open text file, watched under its name.
std::string WatchedName(const share::TextFile& f) { return std::string("\t") + f.Name; }

void CloseBoardText(share::TextFile& f) {
  platform::WatchedHostCall watch(WatchedName(f));
  share::CloseText(f);
  share::IoResult();
}

// A whole-file lock as a run takes it on a file open for reading only, a read claim: one
// attempt, no wait. True when taken.
bool TryReadLock(share::TextFile& f) {
  platform::WatchedHostCall watch(WatchedName(f));
  return platform::DosLockRegion(share::TextFileHandle(f), 0, share::WholeFileLockLength) ==
         platform::kDosOk;
}

void ReleaseReadLock(share::TextFile& f) {
  platform::WatchedHostCall watch(WatchedName(f));
  platform::DosUnlockRegion(share::TextFileHandle(f), 0, share::WholeFileLockLength);
}

bool IsTime(std::string_view text) {
  auto digit = [&text](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  return text.size() == 5 && digit(0) && digit(1) && digit(3) && digit(4);
}

std::string LineTopic(int line) { return "door line " + std::to_string(line); }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// What the check of one call works with.
struct CallState {
  CheckReport& Report;
  const CheckedSettings& Settings;
  const std::function<void(const CountedUse&)>& Recording;
  bbs::LogLineArray Lines{};
  int16_t Count = 0;
  uint64_t UnreadLines = 0;
  bool LaterCall = false;
  bool LogUnread = false;  // a read of the log failed: the call is not known
  uint64_t UnreadDoorCount = 0;
  std::vector<std::pair<uint64_t, std::string>> UnreadDoors;  // the first of them
  std::map<std::string, bool> MenusLookedAt;  // by file name: whether it was reported
  std::vector<CountedUse> Uses;
  std::string ConfigName;
  uint64_t CallStart = 0;
  usage::CallCounted Counted;  // what this node has counted of the call already
};

void ReadFailed(CallState& c, std::string_view what);
void ReportCall(CallState& c);
void Decide(CallState& c, int line, const usage::DoorRun& door);
std::string DoorListWhy(CallState& c, const bbs::DoorDecision& d, const std::string& hint);
std::string BatchWhy(CallState& c, const bbs::DoorDecision& d, const std::string& doorText);

void ReadLog(CallState& c) {
  const std::string path = bbs::CallerLogPath(c.Settings.MainBbsPath);
  const std::string openFailed = bbs::CallerLogOpenFailed(path);
  const std::string lockFailed = bbs::CallerLogReadFailed(path);
  const FileState state = CheckEntry(c.Report, "CALLERS.LOG", path, RunUse::Read);
  if (state.Entry.Kind == platform::EntryKind::PlainFile &&
      CheckSharing(c.Report, "CALLERS.LOG", path, kReadShared, false,
                   "a run waits for it up to a minute, then ends with " + Quoted(openFailed)))
    StopRun(c.Report, StopKind::CallerLogLine, openFailed, bbs::kCallerLogCallLost);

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
  if (CheckRegion(c.Report, "CALLERS.LOG", share::TextFileHandle(log), 0,
                  share::WholeFileLockLength, false,
                  "a run waits for it up to a minute, then ends with " + Quoted(lockFailed)))
    StopRun(c.Report, StopKind::CallerLogLine, lockFailed, bbs::kCallerLogCallLost);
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
    const uint64_t bare = BareLfsAtStart(bbs::CallerLogPath(c.Settings.MainBbsPath));
    if (bare > 0)
      Add(c.Report, Severity::Warning, "CALLERS.LOG",
          "its lines end with bare LFs (" + std::to_string(bare) +
              " in its first 64 KiB): the board and korvel end a line at a CR only, so the "
              "log reads as one long line and the latest call as no lines: no door counts");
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
        "lines past 150 are not read: a run reads the call's first 150 lines and not the " +
            Plural(c.UnreadLines, "line", "lines") + " after them");
  if (c.LaterCall)
    Add(c.Report, Severity::Warning, "call",
        "a later call begins after line " + std::to_string(c.Count + c.UnreadLines) +
            " of this one: a run stops at 150 lines and never sees it");
}

// What the node's record says of the latest call, by the rule a run follows.
void ReportCounted(CallState& c) {
  if (c.LogUnread) return;
  const std::string recordName = usage::CountedCallName(c.ConfigName);
  usage::CountedCallRead read;
  {
    platform::WatchedHostCall watch("call\t" + recordName);
    read = usage::ReadCountedCall(c.ConfigName);
  }
  if (!read.Warning.empty()) Add(c.Report, Severity::Warning, "call", read.Warning);
  c.Counted = usage::DecideCallCounted(read.Record, c.ConfigName, c.CallStart, c.Lines, c.Count);
  const uint16_t done = c.Counted.DoorLinesDone;
  const std::string doorLines = Plural(c.Counted.DoorLines, "door line", "door lines");
  switch (c.Counted.Progress) {
    case usage::CallProgress::NotYet:
      Add(c.Report, Severity::Ok, "call",
          "not counted yet by this node (its record " + Quoted(recordName) +
              " is of no earlier run on this call): a run counts its " + doorLines);
      break;
    case usage::CallProgress::InPart:
      Add(c.Report, Severity::Note, "call",
          "counted in part by this node (" + Quoted(recordName) + "): " + std::to_string(done) +
              " of its " + doorLines + " done; a run goes on from the door line on line " +
              std::to_string(usage::CallLineOfDoorLine(c.Lines, c.Count, done + 1)) +
              " and counts the rest");
      break;
    case usage::CallProgress::Whole:
      Add(c.Report, Severity::Note, "call",
          "counted already by this node (" + Quoted(recordName) + "): a run counts none of its " +
              doorLines + " again and rewrites the bulletins; korvel --recount counts it again");
      break;
  }
}

void ScanDoors(CallState& c) {
  for (int i = 1; i < usage::kFirstExaminedLine && i <= c.Count; ++i)
    if (usage::IsDoorLine(c.Lines[i]))
      Add(c.Report, Severity::Warning, LineTopic(i),
          "not counted: the first line after the separator is never examined");
  uint16_t doorLineNumber = 0;
  for (const usage::CallDoorLine& door : usage::DoorLinesOfCall(c.Lines, c.Count)) {
    if (++doorLineNumber <= c.Counted.DoorLinesDone)
      Add(c.Report, Severity::Note, LineTopic(door.Line),
          Quoted(door.Run.DoorName) + ": not counted: already counted by this node");
    else
      Decide(c, door.Line, door.Run);
    if (door.EndIsDoorLine)
      Add(c.Report, Severity::Warning, LineTopic(door.Line + 1),
          "not counted: it serves only as the end time of the door on line " +
              std::to_string(door.Line) + " and is not examined as a door line");
  }
}

std::string MinutesText(const usage::DoorRun& door) {
  const std::string minutes = Plural(static_cast<uint64_t>(door.Minutes), "minute", "minutes");
  if (!door.HasEndLine) return minutes + " (the door line ends the call: no end time)";
  return minutes + " (" + door.Start + " to " + door.End + ")";
}

// A menu file as the check reads it for one lookup: reported the first time it is looked at,
// opened once for reading as a run opens it, and read under the run's lock where that is
// free, up to where the lookup stops.
struct MenuReading {
  CallState& C;
  std::string FileName;
  share::TextFile File{};
  bool Open = false;
  bool Locked = false;
  bool Failed = false;
  std::string Hint;   // a line of DOORS.MNU that names the door with other cases or spaces
  int LinesSeen = 0;  // after the header
  bool LfSeen = false;

  bbs::MenuLineSource Start(const std::string& fileName, const std::string& doorName);
  void WarnOfHeader(const std::string& header, bool listed);
  void Failure(int lines);
  void Close();
};

bbs::MenuLineSource MenuReading::Start(const std::string& fileName, const std::string& doorName) {
  FileName = fileName;
  const std::string path = bbs::MenuPath(C.Settings.NodePath, fileName);
  const std::string openFailed = bbs::MenuOpenError(fileName);
  const std::string lockFailed = bbs::MenuReadError(fileName);
  const bool first = !C.MenusLookedAt[fileName];
  C.MenusLookedAt[fileName] = true;
  FileState state{};
  if (first) {
    state = CheckEntry(C.Report, fileName, path, RunUse::Read);
    if (state.Entry.Kind == platform::EntryKind::PlainFile &&
        CheckSharing(C.Report, fileName, path, kReadShared, false,
                     "a run waits for it up to a minute, then shows " + Quoted(openFailed)))
      StopRun(C.Report, StopKind::FileScreen, openFailed);
  }
  const uint16_t code = OpenBoardText(File, fileName, path);
  if (code != platform::kDosOk) {
    if (first && state.Usable)
      Add(C.Report, Severity::Error, fileName,
          "cannot be opened for reading: " + DosCodeText(code));
    StopRun(C.Report, StopKind::FileScreen, openFailed);
    return bbs::MenuLineSource{false, {}, {}};
  }
  Open = true;
  if (first &&
      CheckRegion(C.Report, fileName, share::TextFileHandle(File), 0, share::WholeFileLockLength,
                  false, "a run waits for it up to a minute, then shows " + Quoted(lockFailed)))
    StopRun(C.Report, StopKind::FileScreen, lockFailed);
  Locked = TryReadLock(File);
  const std::string header = share::ReadLine(File, bbs::kMenuLineCapacity);
  if (share::IoResult() != 0) Failed = true;
  const bool listed = fileName == "DOORS.MNU";
  if (first && !Failed) WarnOfHeader(header, listed);
  auto next = [this, listed, doorName]() -> std::optional<std::string> {
    if (Failed) return std::nullopt;
    std::string line = share::ReadLine(File, bbs::kMenuLineCapacity);
    if (share::IoResult() != platform::kDosOk) {
      Failed = true;
      return std::nullopt;
    }
    ++LinesSeen;
    if (!LfSeen && line.find('\n') != std::string::npos) {
      LfSeen = true;
      Add(C.Report, Severity::Warning, FileName + " line " + std::to_string(LinesSeen + 1),
          BareLfText(line));
    }
    if (listed && Hint.empty()) {
      const std::string name = bbs::ParseDoorListLine(line).Name;
      if (name != doorName &&
          (EqualIgnoringCase(name, doorName) || EqualIgnoringCase(Trimmed(name), doorName)))
        Hint = name;
    }
    return line;
  };
  auto atEnd = [this] {
    if (Failed) return true;
    const bool end = share::AtEnd(File);
    if (share::IoResult() != platform::kDosOk) Failed = true;
    return end || Failed;
  };
  return bbs::MenuLineSource{true, next, atEnd};
}

// The first line of a menu is its header, which the lookup skips: a door line there (a menu
// saved without its header) is never read, and a header that holds a bare LF swallows the
// lines after it.
void MenuReading::WarnOfHeader(const std::string& header, bool listed) {
  const std::string topic = FileName + " line 1";
  if (header.find('\n') != std::string::npos) {
    Add(C.Report, Severity::Warning, topic,
        "the header line " + BareLfText(header) +
            ": where the menu's lines all end with bare LFs, it reads as its header alone and "
            "no door line is read");
    LfSeen = true;
    return;
  }
  if (bbs::HeaderIsDoorLine(header, listed))
    Add(C.Report, Severity::Warning, topic,
        Quoted(header) +
            " looks like a door line, but a menu's first line is its header, which "
            "the board and korvel skip: the door on it is never found");
}

// A read of the menu that fails ends a run's lookup with the file error screen.
void MenuReading::Failure(int lines) {
  if (!Failed) return;
  Add(C.Report, Severity::Error, FileName,
      "a read failed after " + Plural(static_cast<uint64_t>(lines) + 1, "line", "lines") +
          ": a run shows " + Quoted(bbs::MenuReadError(FileName)));
  StopRun(C.Report, StopKind::FileScreen, bbs::MenuReadError(FileName));
}

void MenuReading::Close() {
  if (!Open) return;
  if (Locked) ReleaseReadLock(File);
  CloseBoardText(File);
  Open = false;
}

void Decide(CallState& c, int line, const usage::DoorRun& door) {
  MenuReading reading{c, {}, {}, false, false, false, {}};
  const bbs::DoorDecision d = bbs::DecideDoor(
      door.DoorName, c.Settings.SecurityLevel, c.Settings.NodePath,
      [&](const std::string& fileName) { return reading.Start(fileName, door.DoorName); });
  reading.Close();
  reading.Failure(d.LinesRead);
  if (!d.MenuFile.empty() && d.Why != bbs::DoorWhy::MenuUnreadable)
    Add(c.Report, Severity::Ok, d.MenuFile,
        "the lookup of the door on line " + std::to_string(line) + " reads " +
            Plural(static_cast<uint64_t>(d.LinesRead), "line", "lines") +
            " after the header line, where a run's lookup stops");

  const std::string name = bbs::RecordedName(d, door.DoorName);
  const std::string why = d.Batch ? BatchWhy(c, d, door.DoorName) : DoorListWhy(c, d, reading.Hint);
  const std::string head =
      Quoted(door.DoorName) +
      (name != door.DoorName ? " (menu description " + Quoted(name) + ")" : "") + ", " +
      MinutesText(door) + ": ";
  if (d.Counts && c.Report.Stopped) {
    // A run has ended before it, at this door's lookup or earlier.
    Add(c.Report, Severity::Note, LineTopic(line),
        head + "not reached: a run ends before it records this door, which the menus let count: " +
            why);
  } else if (d.Counts) {
    Add(c.Report, Severity::Ok, LineTopic(line), head + "counted: " + why);
    c.Uses.push_back(CountedUse{line, Cut(name, usage::kDoorNameCapacity), door.Minutes});
    c.Recording(c.Uses.back());
  } else {
    // A level above the security level is the menu's own choice (a sysop's door); any other
    // reason is very likely not what the sysop meant.
    Add(c.Report, d.Why == bbs::DoorWhy::LevelAbove ? Severity::Note : Severity::Warning,
        LineTopic(line), head + "not counted: " + why);
  }
  if (d.Why == bbs::DoorWhy::Counted || d.Why == bbs::DoorWhy::LevelAbove) {
    const std::string levelText = d.Batch ? bbs::ParseMenuLine(d.LineText).LevelText
                                          : bbs::ParseDoorListLine(d.LineText).LevelText;
    if (!bbs::IsPlainLevel(levelText))
      Add(c.Report, Severity::Warning, LineTopic(line),
          d.MenuFile + " line " + std::to_string(d.LineNumber) + ": the level " +
              Quoted(levelText) + " is not plainly a number: the board and korvel read it as " +
              std::to_string(d.Level) + ", so the door " +
              (d.Counts ? "counts" : "does not count"));
  }
  if (door.HasEndLine && (!IsTime(door.Start) || !IsTime(door.End)))
    Add(c.Report, Severity::Warning, LineTopic(line),
        "no HH:MM time " +
            std::string(IsTime(door.Start) ? "on the next line" : "on the door line") + " (" +
            Quoted(door.Start) + " to " + Quoted(door.End) +
            "): a run counts the minutes that what stands there gives");
}

std::string LevelText(CallState& c, int16_t level) {
  return "level " + std::to_string(level) +
         (level <= c.Settings.SecurityLevel ? " within" : " above") + " the security level " +
         std::to_string(c.Settings.SecurityLevel);
}

std::string DoorListWhy(CallState& c, const bbs::DoorDecision& d, const std::string& hint) {
  const std::string where =
      "DOORS.MNU line " + std::to_string(d.LineNumber) + " " + Quoted(d.LineText) + ": ";
  switch (d.Why) {
    case bbs::DoorWhy::Counted:
      return where + LevelText(c, d.Level);
    case bbs::DoorWhy::LevelAbove:
      return where + "its level is above the security level (" + LevelText(c, d.Level) + ")";
    case bbs::DoorWhy::MenuUnreadable:
      return "a run stops at this door: DOORS.MNU cannot be read";
    case bbs::DoorWhy::ReadFailed:
      return "a run stops at this door: a read of DOORS.MNU fails";
    default:
      break;
  }
  std::string why = "not on DOORS.MNU (names compare exactly, case and spaces included)";
  if (!hint.empty())
    why += "; a line names " + Quoted(hint) +
           (Trimmed(hint) != hint ? ", with spaces that are part of the name" : "");
  return why;
}

std::string BatchWhy(CallState& c, const bbs::DoorDecision& d, const std::string& doorText) {
  const std::string& nodePath = c.Settings.NodePath;
  const bbs::BatchDoor& batch = d.BatchForm;
  // The node path as the log spells it: the text before the backslash in front of the batch
  // name. A run does not compare it; it only counts its characters off NodePath's length.
  const std::size_t slash = doorText.rfind('\\', doorText.find(".BAT"));
  const std::string logPath =
      slash == std::string::npos ? std::string() : doorText.substr(0, slash);
  std::string spelling;
  if (logPath != nodePath)
    spelling = "; the log spells the node path " + Quoted(logPath) + " where NodePath is " +
               Quoted(nodePath) + ", so a run reads the batch name from character " +
               std::to_string(nodePath.size() + 2) +
               " on: " + Quoted(doorText.substr(std::min(doorText.size(), nodePath.size() + 1)));
  const std::string what = "menu word " + Quoted(batch.MenuWord) + ", key " + Quoted(batch.Key);
  const std::string where = batch.FileName + " line " + std::to_string(d.LineNumber) + " " +
                            Quoted(d.LineText) + " (" + what + "): ";
  switch (d.Why) {
    case bbs::DoorWhy::EmptyBatch:
      return "a batch-file door with nothing after its menu word" + spelling;
    case bbs::DoorWhy::MenuUnreadable:
      return "a batch-file door (" + what + "): its menu file " + Quoted(batch.FileName) +
             " cannot be read, and a run stops at it" + spelling;
    case bbs::DoorWhy::ReadFailed:
      return "a batch-file door (" + what + "): a read of its menu file " + Quoted(batch.FileName) +
             " fails, and a run stops at it" + spelling;
    case bbs::DoorWhy::Counted:
      return where + LevelText(c, d.Level) + spelling;
    case bbs::DoorWhy::LevelAbove:
      return where + "its level is above the security level (" + LevelText(c, d.Level) + ")" +
             spelling;
    default:
      break;
  }
  return "the batch file's menu " + Quoted(batch.FileName) +
         " has no line with the matching description (" + what + ")" + spelling;
}

std::vector<CountedUse> RunCallCheck(CallState& c) {
  ReadLog(c);
  ReportCounted(c);
  ScanDoors(c);
  for (const auto& [line, text] : c.UnreadDoors)
    Add(c.Report, Severity::Warning, LineTopic(static_cast<int>(line)),
        Quoted(usage::DoorNameOfLine(text)) +
            ": not counted: it is past line 150 of the call, which a run does not read");
  if (c.UnreadDoorCount > c.UnreadDoors.size())
    Add(c.Report, Severity::Warning, "call",
        Plural(c.UnreadDoorCount - c.UnreadDoors.size(), "more door line", "more door lines") +
            " past line 150 are not counted");
  if (c.MenusLookedAt.find("DOORS.MNU") == c.MenusLookedAt.end()) {
    const std::string path = bbs::MenuPath(c.Settings.NodePath, "DOORS.MNU");
    const FileState state = CheckEntry(c.Report, "DOORS.MNU", path, RunUse::Read);
    if (state.Entry.Kind == platform::EntryKind::PlainFile)
      CheckSharing(c.Report, "DOORS.MNU", path, kReadShared, false,
                   "a run looks a door up in it only when the call names one");
    Add(c.Report, Severity::Note, "DOORS.MNU", "no door line of the call is looked up in it");
  }
  return c.Uses;
}

}  // namespace

std::vector<CountedUse> CheckCall(CheckReport& report, const CheckedSettings& settings,
                                  const std::string& configName,
                                  const std::function<void(const CountedUse&)>& recording) {
  CallState state{report, settings, recording, {}, 0,          0, false, false,
                  0,      {},       {},        {}, configName, 0, {}};
  const ReadsWatched watched;
  return RunCallCheck(state);
}

}  // namespace korvel::check
