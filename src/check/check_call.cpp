#include "check/check_call.h"

#include <map>

#include "check/check_files.h"
#include "run/file_exists.h"
#include "bbs/caller_log.h"
#include "bbs/menu_lines.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "share/file_open_mode.h"
#include "share/io_result.h"
#include "share/pstring.h"
#include "share/region_lock.h"
#include "share/text_file.h"
#include "share/text_lines.h"
#include "usage/door_record.h"
#include "usage/log_scan.h"

namespace korvel::check {
namespace {

constexpr uint8_t kReadShared = platform::kAccessRead | platform::kShareDenyNone;
constexpr std::size_t kLogReadCapacity = 255;
constexpr std::size_t kStoredCapacity = 80;

// A menu file as a lookup reads it: the lines after the header, up to the end or a failed
// read. `Opened` is false when a run would stop at it.
struct MenuRead {
  bool Opened = false;
  std::vector<std::string> Lines;
};

// Opens a text file of the board for reading as a run does (open-mode byte 0x40), once.
uint16_t OpenBoardText(share::TextFile& f, std::string_view dosName) {
  share::AssignSharedText(f, dosName);
  share::FileOpenMode() = kReadShared;
  share::OpenTextForReading(f);
  return share::IoResult();
}

void CloseBoardText(share::TextFile& f) {
  share::CloseText(f);
  share::IoResult();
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
  std::vector<std::pair<uint64_t, std::string>> UnreadDoors;
  std::map<std::string, MenuRead> Menus;
  std::vector<CountedUse> Uses;
};

void ReadFailed(CallState& c, std::string_view what);
void ReadPastTheRun(CallState& c, share::TextFile& log);
void ReportCall(CallState& c);
void Decide(CallState& c, int line, const usage::DoorRun& door);
bool DecideDoorList(CallState& c, const std::string& name, std::string& why);
bool DecideBatch(CallState& c, std::string& name, std::string& why);
const MenuRead& Menu(CallState& c, const std::string& fileName);

// A run's exit codes after the caller log reader's own line.
constexpr int kNoLogYet = 0;
constexpr int kCallLost = 1;

void ReadLog(CallState& c) {
  const std::string path = Cut(c.Settings.MainBbsPath + "\\MWORK\\CALLERS.LOG");
  const std::string openFailed = "Error opening file: " + path + "!";
  const std::string lockFailed = "Read error: " + path + "!";
  const FileState state = CheckEntry(c.Report, "CALLERS.LOG", path, RunUse::Read);
  if (state.Entry.Kind == platform::EntryKind::PlainFile &&
      CheckSharing(c.Report, "CALLERS.LOG", path, kReadShared, false,
                   "a run waits for it up to a minute, then ends with " + Quoted(openFailed)))
    StopRun(c.Report, StopKind::CallerLogLine, openFailed, kCallLost);

  share::TextFile log{};
  const uint16_t code = OpenBoardText(log, path);
  if (code != platform::kDosOk) {
    if (state.Usable)
      Add(c.Report, Severity::Error, "CALLERS.LOG",
          "cannot be opened for reading: " + DosCodeText(code));
    // Only a board with no caller log yet ends a run with code 0; a log that is there but
    // cannot be opened holds a call that is not counted.
    StopRun(c.Report, StopKind::CallerLogLine, openFailed,
            run::FileExists(path) ? kCallLost : kNoLogYet);
    Add(c.Report, Severity::Error, "call", "no call to look at: the caller log cannot be read");
    return;
  }
  if (CheckRegion(c.Report, "CALLERS.LOG", share::TextFileHandle(log), 0,
                  share::WholeFileLockLength, false,
                  "a run waits for it up to a minute, then ends with " + Quoted(lockFailed)))
    StopRun(c.Report, StopKind::CallerLogLine, lockFailed, kCallLost);

  if (!bbs::ReadLatestCall(log, c.Lines, c.Count)) {
    ReadFailed(c, "a read of the caller log failed");
  } else if (c.Count == run::kMaxLogLines && !share::AtEnd(log)) {
    ReadPastTheRun(c, log);
  }
  share::IoResult();
  CloseBoardText(log);
  ReportCall(c);
}

void ReadFailed(CallState& c, std::string_view what) {
  c.LogUnread = true;
  const uint16_t code = share::IoResult();
  Add(c.Report, Severity::Error, "CALLERS.LOG", std::string(what) + ": " + DosCodeText(code));
  const std::string path = Cut(c.Settings.MainBbsPath + "\\MWORK\\CALLERS.LOG");
  StopRun(c.Report, StopKind::CallerLogLine, "Read error: " + path + "!", kCallLost);
}

// The lines of the call after the 150th, which a run does not read: up to the end or the
// next separator.
void ReadPastTheRun(CallState& c, share::TextFile& log) {
  bool failed = false;
  int line = run::kMaxLogLines;
  share::ReadLines(log, kLogReadCapacity, [&](std::string_view text, bool atEnd) {
    if (share::IoPending()) {
      failed = true;
      return false;
    }
    ++line;
    if (bbs::IsCallSeparator(text)) {
      c.LaterCall = true;
      return false;
    }
    ++c.UnreadLines;
    if (usage::IsDoorLine(text.substr(0, kStoredCapacity)))
      c.UnreadDoors.emplace_back(line, Cut(text, kStoredCapacity));
    return !atEnd;
  });
  if (failed) share::IoResult();
}

void ReportCall(CallState& c) {
  if (c.LogUnread) return;
  if (c.Count == 0) {
    Add(c.Report, Severity::Warning, "call",
        "the log ends with a separator: the latest call has no lines, so no door counts");
    return;
  }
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

void ScanDoors(CallState& c) {
  const int last = c.Count;
  if (last >= 1 && usage::IsDoorLine(c.Lines[1]))
    Add(c.Report, Severity::Warning, LineTopic(1),
        "not counted: the first line after the separator is never examined");
  for (int i = 2; i <= last; ++i) {
    if (!usage::IsDoorLine(c.Lines[i])) continue;
    const int doorLine = i;
    const usage::DoorRun door = usage::ReadDoorRun(c.Lines, i, last);
    Decide(c, doorLine, door);
    if (door.HasEndLine && usage::IsDoorLine(c.Lines[i]))
      Add(c.Report, Severity::Warning, LineTopic(i),
          "not counted: it serves only as the end time of the door on line " +
              std::to_string(doorLine) + " and is not examined as a door line");
  }
}

std::string MinutesText(const usage::DoorRun& door) {
  const std::string minutes = Plural(static_cast<uint64_t>(door.Minutes), "minute", "minutes");
  if (!door.HasEndLine) return minutes + " (the door line ends the call: no end time)";
  return minutes + " (" + door.Start + " to " + door.End + ")";
}

void Decide(CallState& c, int line, const usage::DoorRun& door) {
  std::string name = door.DoorName;
  bool counts = false;
  std::string why;
  if (bbs::IsBatchDoor(name))
    counts = DecideBatch(c, name, why);
  else
    counts = DecideDoorList(c, name, why);

  const std::string head =
      Quoted(door.DoorName) +
      (name != door.DoorName ? " (menu description " + Quoted(name) + ")" : "") + ", " +
      MinutesText(door) + ": ";
  if (counts) {
    Add(c.Report, Severity::Ok, LineTopic(line), head + "counted: " + why);
    c.Uses.push_back(CountedUse{line, Cut(name, usage::kDoorNameCapacity), door.Minutes});
    c.Recording(c.Uses.back());
  } else {
    Add(c.Report, Severity::Warning, LineTopic(line), head + "not counted: " + why);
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

bool DecideDoorList(CallState& c, const std::string& name, std::string& why) {
  const MenuRead& menu = Menu(c, "DOORS.MNU");
  if (!menu.Opened) {
    why = "a run stops at this door: DOORS.MNU cannot be read";
    return false;
  }
  int named = -1;
  for (std::size_t k = 0; k < menu.Lines.size(); ++k) {
    const bbs::DoorListLine entry = bbs::ParseDoorListLine(menu.Lines[k]);
    if (entry.Name != name) continue;
    named = static_cast<int>(k);
    if (entry.Level <= c.Settings.SecurityLevel) {
      why = "DOORS.MNU line " + std::to_string(k + 2) + " " + Quoted(menu.Lines[k]) + ": " +
            LevelText(c, entry.Level);
      return true;
    }
  }
  if (named >= 0) {
    const bbs::DoorListLine entry = bbs::ParseDoorListLine(menu.Lines[named]);
    why = "DOORS.MNU line " + std::to_string(named + 2) + " " + Quoted(menu.Lines[named]) +
          ": its level is above the security level (" + LevelText(c, entry.Level) + ")";
    return false;
  }
  why = "not on DOORS.MNU (names compare exactly, case included)";
  for (std::size_t k = 0; k < menu.Lines.size(); ++k) {
    const bbs::DoorListLine entry = bbs::ParseDoorListLine(menu.Lines[k]);
    if (EqualIgnoringCase(entry.Name, name)) {
      why += "; line " + std::to_string(k + 2) + " names " + Quoted(entry.Name);
      break;
    }
  }
  return false;
}

bool DecideBatch(CallState& c, std::string& name, std::string& why) {
  const std::string doorText = name;
  const std::string& nodePath = c.Settings.NodePath;
  const bbs::BatchDoor batch = bbs::ParseBatchDoor(doorText, nodePath);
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
  if (batch.Empty) {
    why = "a batch-file door with nothing after its menu word" + spelling;
    return false;
  }
  const std::string what = "menu word " + Quoted(batch.MenuWord) + ", key " + Quoted(batch.Key);
  const MenuRead& menu = Menu(c, batch.FileName);
  if (!menu.Opened) {
    why = "a batch-file door (" + what + "): its menu file " + Quoted(batch.FileName) +
          " cannot be read, and a run stops at it" + spelling;
    return false;
  }
  for (std::size_t k = 0; k < menu.Lines.size(); ++k) {
    if (!bbs::MenuLineHasKey(menu.Lines[k], batch.Key)) continue;
    const bbs::MenuLine entry = bbs::ParseMenuLine(menu.Lines[k]);
    name = entry.Description;
    const std::string where = batch.FileName + " line " + std::to_string(k + 2) + " " +
                              Quoted(menu.Lines[k]) + " (" + what + "): ";
    if (entry.Level <= c.Settings.SecurityLevel) {
      why = where + LevelText(c, entry.Level) + spelling;
      return true;
    }
    why = where + "its level is above the security level (" + LevelText(c, entry.Level) + ")" +
          spelling;
    return false;
  }
  why = "the batch file's menu " + Quoted(batch.FileName) +
        " has no line with the matching description (" + what + ")" + spelling;
  return false;
}

// A menu file read once, as the first lookup that needs it reads it.
const MenuRead& Menu(CallState& c, const std::string& fileName) {
  auto found = c.Menus.find(fileName);
  if (found != c.Menus.end()) return found->second;
  MenuRead& menu = c.Menus[fileName];
  const std::string path = bbs::MenuPath(c.Settings.NodePath, fileName);
  const std::string openFailed = "ERROR Opening " + fileName + "!";
  const std::string lockFailed = "ERROR Reading " + fileName + "!";
  const FileState state = CheckEntry(c.Report, fileName, path, RunUse::Read);
  if (state.Entry.Kind == platform::EntryKind::PlainFile &&
      CheckSharing(c.Report, fileName, path, kReadShared, false,
                   "a run waits for it up to a minute, then shows " + Quoted(openFailed)))
    StopRun(c.Report, StopKind::FileScreen, openFailed);

  share::TextFile f{};
  const uint16_t code = OpenBoardText(f, path);
  if (code != platform::kDosOk) {
    if (state.Usable)
      Add(c.Report, Severity::Error, fileName,
          "cannot be opened for reading: " + DosCodeText(code));
    StopRun(c.Report, StopKind::FileScreen, openFailed);
    return menu;
  }
  menu.Opened = true;
  if (CheckRegion(c.Report, fileName, share::TextFileHandle(f), 0, share::WholeFileLockLength,
                  false, "a run waits for it up to a minute, then shows " + Quoted(lockFailed)))
    StopRun(c.Report, StopKind::FileScreen, lockFailed);
  share::ReadLine(f, bbs::kMenuLineCapacity);
  bool failed = share::IoResult() != 0;
  while (!failed) {
    std::string line = share::ReadLine(f, bbs::kMenuLineCapacity);
    if (share::IoResult() != platform::kDosOk) {
      failed = true;
      break;
    }
    menu.Lines.push_back(std::move(line));
    if (share::AtEnd(f)) break;
  }
  if (failed)
    Add(c.Report, Severity::Warning, fileName,
        "a read failed after " + Plural(menu.Lines.size() + 1, "line", "lines") +
            ": a run's search ends there");
  CloseBoardText(f);
  Add(c.Report, Severity::Ok, fileName,
      Plural(menu.Lines.size(), "line", "lines") + " after the header line");
  return menu;
}

std::vector<CountedUse> RunCallCheck(CallState& c) {
  ReadLog(c);
  ScanDoors(c);
  for (const auto& [line, text] : c.UnreadDoors)
    Add(c.Report, Severity::Warning, LineTopic(static_cast<int>(line)),
        Quoted(usage::DoorNameOfLine(text)) +
            ": not counted: it is past line 150 of the call, which a run does not read");
  if (c.Menus.find("DOORS.MNU") == c.Menus.end()) {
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
                                  const std::function<void(const CountedUse&)>& recording) {
  CallState state{report, settings, recording, {}, 0, 0, false, false, {}, {}, {}};
  return RunCallCheck(state);
}

}  // namespace korvel::check
