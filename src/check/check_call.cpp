/*
 * Takes the latest call through the steps a run would take and reports what becomes of its door
 * lines. CheckCall gathers its arguments into one CallState, which RunCallCheck passes along in a
 * fixed order: ReadLog fills the lines, ReportCounted finds how many door lines this node has
 * done, and ScanDoors sends the remaining ones to Decide. Decide looks a door up in the menus,
 * words the result and, for a door that a run would record, adds it to Uses and calls Recording.
 * The menu files come last, since that step takes the level warnings already given.
 */
#include "check/check_call.h"

#include <algorithm>

#include "bbs/door_decision.h"
#include "bbs/door_menu.h"
#include "bbs/line_warnings.h"
#include "bbs/menu_lines.h"
#include "check/check_call_state.h"
#include "check/check_caller_log.h"
#include "check/check_door_words.h"
#include "check/check_files.h"
#include "check/check_menu_reading.h"
#include "check/check_menus.h"
#include "check/check_text_reads.h"
#include "platform/file_probe.h"
#include "platform/host_call_watch.h"
#include "run/run_state.h"
#include "share/pstring.h"
#include "usage/counted_call.h"
#include "usage/counted_call_file.h"
#include "usage/door_record.h"
#include "usage/log_scan.h"

namespace korvel::check {

std::string LastRead() { return std::to_string(run::kMaxLogLines); }

std::string DoorLineTopic(int line) { return "door line " + std::to_string(line); }

namespace {

void Decide(CallState& c, int line, const usage::DoorRun& door);

// What the node's record says of the latest call, by the rule a run follows.
void ReportCounted(CallState& c) {
  // After a failed read the call is not known, so the node's record is not compared with it and
  // Counted keeps its initial value.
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
  // The bound on Count keeps a call shorter than kFirstExaminedLine from being read past its last
  // line.
  for (int i = 1; i < usage::kFirstExaminedLine && i <= c.Count; ++i)
    if (usage::IsDoorLine(c.Lines[i]))
      Add(c.Report, Severity::Warning, DoorLineTopic(i),
          "not counted: the first line after the separator is never examined");
  uint16_t doorLineNumber = 0;
  for (const usage::CallDoorLine& door : usage::DoorLinesOfCall(c.Lines, c.Count)) {
    // The number goes up before the comparison, so door lines count from 1: with DoorLinesDone at
    // 2, the first two get a note and the third is the first to reach Decide. Those already done
    // cause no menu lookup and add nothing to Uses.
    if (++doorLineNumber <= c.Counted.DoorLinesDone)
      Add(c.Report, Severity::Note, DoorLineTopic(door.Line),
          Quoted(door.Run.DoorName) + ": not counted: already counted by this node");
    else
      Decide(c, door.Line, door.Run);
    if (door.EndIsDoorLine)
      Add(c.Report, Severity::Warning, DoorLineTopic(door.Line + 1),
          "not counted: it serves only as the end time of the door on line " +
              std::to_string(door.Line) + " and is not examined as a door line");
  }
}

// Decides one door line by the run's own lookup and reports it. The main finding comes first;
// warnings about the menu's level text, another node's path and the times follow it and change
// neither the decision nor Uses.
void Decide(CallState& c, int line, const usage::DoorRun& door) {
  MenuReading reading{c, {}, {}, false, false, false, {}};
  const bbs::DoorDecision d = bbs::DecideDoor(
      door.DoorName, c.Settings.SecurityLevel, c.Settings.NodePath,
      [&](const std::string& fileName) { return reading.Start(fileName, door.DoorName); });
  // The reading is closed and its failure handled before Stopped is tested below, so that a run
  // that ends at this very lookup does not have the door reported as counted.
  reading.Close();
  reading.Failure(d.LinesRead);
  if (!d.MenuFile.empty() && d.Why != bbs::DoorWhy::MenuUnreadable)
    Add(c.Report, Severity::Ok, d.MenuFile,
        "the lookup of the door on line " + std::to_string(line) + " reads " +
            Plural(static_cast<uint64_t>(d.LinesRead), "line", "lines") +
            " after the header line, where a run's lookup stops");

  const std::string name = bbs::RecordedName(d, door.DoorName);
  if (d.Batch) c.Report.CallNodePaths.push_back(bbs::BatchDoorPath(door.DoorName));
  const std::string why =
      d.Batch ? BatchWhy(c.Settings, d, door.DoorName) : DoorListWhy(c.Settings, d, reading.Hint);
  const std::string head =
      Quoted(door.DoorName) +
      (name != door.DoorName ? " (menu description " + Quoted(name) + ")" : "") + ", " +
      MinutesText(door) + ": ";
  // Must stand before the plain Counts branch: a door the menus let count is still left out of
  // Uses, and Recording is not called, once the run has ended.
  if (d.Counts && c.Report.Stopped) {
    // A run has ended before it, at this door's lookup or earlier.
    Add(c.Report, Severity::Note, DoorLineTopic(line),
        head + "not reached: a run ends before it records this door, which the menus let count: " +
            why);
  } else if (d.Counts) {
    Add(c.Report, Severity::Ok, DoorLineTopic(line), head + "counted: " + why);
    // The recorded name is cut to the capacity of a door record, while the report line above shows
    // it whole.
    c.Uses.push_back(CountedUse{line, Truncated(name, usage::kDoorNameCapacity), door.Minutes});
    // The reference points into Uses, and a later push_back may move the elements, so the callback
    // may use it only during the call.
    c.Recording(c.Uses.back());
  } else {
    // A level above the security level is the menu's own choice (a sysop's door); any other
    // reason is very likely not what the sysop meant.
    Add(c.Report, d.Why == bbs::DoorWhy::LevelAbove ? Severity::Note : Severity::Warning,
        DoorLineTopic(line), head + "not counted: " + why);
  }
  // Only these two outcomes turn on the menu line's level, so only they make its text worth a
  // warning.
  if (d.Why == bbs::DoorWhy::Counted || d.Why == bbs::DoorWhy::LevelAbove) {
    const std::string levelText = d.Batch ? bbs::ParseMenuLine(d.LineText).LevelText
                                          : bbs::ParseDoorListLine(d.LineText).LevelText;
    if (!bbs::IsPlainLevel(levelText) &&
        c.LevelsWarned.insert(d.MenuFile + " line " + std::to_string(d.LineNumber)).second)
      Add(c.Report, Severity::Warning, DoorLineTopic(line),
          d.MenuFile + " line " + std::to_string(d.LineNumber) + ": " +
              bbs::LevelNotNumberWords(levelText, d.Level, Quoted) +
              ": the board and korvel read it so, and the door " +
              (d.Counts ? "counts" : "does not count"));
  }
  // The character number in the warning is counted from 1: for the 8 characters of C:\NODE1 the
  // backslash is character 9 and the batch name starts at 10, which is the size plus 2.
  const std::string otherNode = bbs::OtherNodePathWords(door.DoorName, c.Settings.NodePath, Quoted);
  const std::vector<std::string>& beside = c.Report.NodePathsCheckedBeside;
  if (!otherNode.empty() &&
      std::find(beside.begin(), beside.end(), bbs::BatchDoorPath(door.DoorName)) != beside.end())
    Add(c.Report, Severity::Note, DoorLineTopic(line),
        otherNode + ", checked beside this one: the call is that node's to count");
  else if (!otherNode.empty())
    Add(c.Report, Severity::Warning, DoorLineTopic(line),
        otherNode + ": a run reads its batch name from character " +
            std::to_string(c.Settings.NodePath.size() + 2) +
            " on, by this node's path's length, so this node's menus decide, and the door " +
            (d.Counts ? "counts" : "does not count") + " as if this node had run it");
  // Without an end line there is no pair of times to judge. If both are wrong, the words name the
  // door line, and the quoted pair shows the other.
  if (door.HasEndLine && (!IsTime(door.Start) || !IsTime(door.End)))
    Add(c.Report, Severity::Warning, DoorLineTopic(line),
        "no HH:MM time " +
            std::string(IsTime(door.Start) ? "on the next line" : "on the door line") + " (" +
            Quoted(door.Start) + " to " + Quoted(door.End) +
            "): a run counts the minutes that what stands there gives");
}

std::vector<CountedUse> RunCallCheck(CallState& c) {
  ReadLog(c);
  ReportCounted(c);
  ScanDoors(c);
  for (const auto& [line, text] : c.UnreadDoors)
    Add(c.Report, Severity::Warning, DoorLineTopic(static_cast<int>(line)),
        Quoted(usage::DoorNameOfLine(text)) + ": not counted: it is past line " + LastRead() +
            " of the call, which a run does not read");
  // UnreadDoors holds only the first door lines past the limit, while UnreadDoorCount goes on
  // counting: with 130 of them, 100 are named above and 30 are summed up here.
  if (c.UnreadDoorCount > c.UnreadDoors.size())
    Add(c.Report, Severity::Warning, "call",
        Plural(c.UnreadDoorCount - c.UnreadDoors.size(), "more door line", "more door lines") +
            " past line " + LastRead() + " are not counted");
  // DOORS.MNU is reported even if no door led to it, so that a missing or locked one shows up
  // before a later call needs it.
  if (c.MenusLookedAt.find("DOORS.MNU") == c.MenusLookedAt.end()) {
    const std::string path = bbs::MenuPath(c.Settings.NodePath, "DOORS.MNU");
    const FileState state = CheckEntry(c.Report, "DOORS.MNU", path, RunUse::Read);
    if (state.Entry.Kind == platform::EntryKind::PlainFile)
      CheckSharing(c.Report, "DOORS.MNU", path, kReadShared, false,
                   "shows " + Quoted(bbs::MenuOpenError("DOORS.MNU")) +
                       " (it looks a door up in it only when the call names one)");
    Add(c.Report, Severity::Note, "DOORS.MNU", "no door line of the call is looked up in it");
  }
  // Menus that the lookups read are added to the board's own; a name found in both lists is not
  // merged here.
  std::vector<std::string> menus = BoardMenuFiles(c.Settings.NodePath);
  for (const auto& [fileName, reported] : c.MenusLookedAt) menus.push_back(fileName);
  CheckMenuFiles(c.Report, c.Settings.NodePath, menus, c.LevelsWarned);
  return c.Uses;
}

}  // namespace

std::vector<CountedUse> CheckCall(CheckReport& report, const CheckedSettings& settings,
                                  const std::string& configName,
                                  const std::function<void(const CountedUse&)>& recording) {
  CallState state{
      .Report = report, .Settings = settings, .Recording = recording, .ConfigName = configName};
  // Lives until RunCallCheck has returned, so it spans the log, the record and the menus alike.
  // The state holds references to the caller's report, settings and callback and must not outlive
  // this call.
  const ReadsWatched watched;
  return RunCallCheck(state);
}

}  // namespace korvel::check
