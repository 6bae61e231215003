#include "usage/log_scan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bbs/door_menu.h"
#include "bbs/line_warnings.h"
#include "platform/console.h"
#include "run/call_doors.h"
#include "run/config_file.h"
#include "run/run_state.h"
#include "run/run_warning.h"
#include "share/pstring.h"
#include "usage/door_data_file.h"
#include "usage/door_record.h"

namespace korvel::usage {
namespace {

constexpr int kStatusColumn = 10;
constexpr int kFirstRow = 5;
constexpr std::size_t kTimeLength = 5;
constexpr std::size_t kStatusClearWidth = 32;
// A door run whose end the log does not show counts this much, the least any run counts.
constexpr int16_t kShortestRun = 1;

// Up to `count` characters from `from` (0-based); empty when `from` lies past the end.
std::string_view Piece(std::string_view text, std::size_t from, std::size_t count) {
  if (from >= text.size()) return {};
  return text.substr(from, count);
}

// A door line's text starts two characters after its first ":" and ends before its last
// character.
std::string_view DoorText(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || line.size() < colon + 3) return {};
  return line.substr(colon + 2, line.size() - colon - 3);
}

// The door name is the door text before its first " at ", or all of it.
std::string_view DoorNameOf(std::string_view doorText) {
  return doorText.substr(0, doorText.find(" at "));
}

// The start time: the last five characters of the door text, or all of it when shorter.
std::string_view StartTimeOf(std::string_view doorText) {
  if (doorText.size() <= kTimeLength) return doorText;
  return doorText.substr(doorText.size() - kTimeLength);
}

// The end time: the five characters before a line's last character; a line shorter than six
// characters gives its first five.
std::string_view EndTimeOf(std::string_view line) {
  if (line.size() <= kTimeLength) return line.substr(0, kTimeLength);
  return line.substr(line.size() - kTimeLength - 1, kTimeLength);
}

int32_t MinuteOfDay(std::string_view time) {
  return 60 * run::StrToInt(Piece(time, 0, 2)) + run::StrToInt(Piece(time, 3, 2));
}

// A door line that an earlier run of this node counted, in the summary's words.
constexpr const char* kCountedAlready = "already counted by this node";

void ShowFoundDoor(int row, std::string_view doorName) {
  platform::ConsoleGotoXY(kStatusColumn, row);
  platform::ConsoleSetColor(platform::kLightCyan);
  platform::ConsoleWrite("Found door use...");
  platform::ConsoleSetColor(platform::kWhite);
  platform::ConsoleWrite(doorName);
  platform::ConsoleNewLine();
}

// The door names of the call's door lines.
std::vector<std::string> DoorNamesOfCall(const bbs::LogLineArray& logLines, int16_t logLineCount) {
  std::vector<std::string> names;
  for (const CallDoorLine& door : DoorLinesOfCall(logLines, logLineCount))
    names.push_back(door.Run.DoorName);
  return names;
}

// The first line of the call that holds a bare LF, as the board check warns of it.
void WarnOfBareLf(const bbs::LogLineArray& logLines, int lastLine) {
  for (int i = 1; i <= lastLine; ++i) {
    if (logLines[i].find('\n') == std::string::npos) continue;
    run::Warn(run::WarningPath(run::State().CallerLogPath) + ": line " + std::to_string(i) +
              " of the latest call " + bbs::BareLfWords(logLines[i], [](std::string_view text) {
                return "\"" + std::string(text) + "\"";
              }));
    return;
  }
}

}  // namespace

std::vector<CallDoorLine> DoorLinesOfCall(const bbs::LogLineArray& logLines, int16_t logLineCount) {
  const int lastLine = std::min<int>(logLineCount, static_cast<int>(logLines.size()) - 1);
  std::vector<CallDoorLine> doors;
  for (int i = kFirstExaminedLine; i <= lastLine; ++i) {
    if (!IsDoorLine(logLines[i])) continue;
    const int line = i;
    const DoorRun run = ReadDoorRun(logLines, i, lastLine);
    doors.push_back(CallDoorLine{line, run, run.HasEndLine && IsDoorLine(logLines[i])});
  }
  return doors;
}

void NoteCallCountedAlready(const bbs::LogLineArray& logLines, int16_t logLineCount) {
  const std::vector<std::string> names = DoorNamesOfCall(logLines, logLineCount);
  run::NoteCallDoorLines(names);
  for (const std::string& name : names) run::NoteDoorNotCounted(name, kCountedAlready);
}

int16_t MinutesBetween(std::string_view start, std::string_view end) {
  int32_t minutes = MinuteOfDay(end) - MinuteOfDay(start);
  if (minutes < 0) minutes += 24 * 60;
  return static_cast<int16_t>(minutes);
}

bool IsDoorLine(std::string_view line) {
  return line.find(DoorLineMarker) != std::string_view::npos;
}

std::string DoorNameOfLine(std::string_view line) { return Truncated(DoorNameOf(DoorText(line))); }

DoorRun ReadDoorRun(const bbs::LogLineArray& logLines, int& i, int lastLine) {
  const std::string& line = logLines[i];
  const std::string_view doorText = DoorText(line);
  DoorRun door{};
  door.DoorName = Truncated(DoorNameOf(doorText));
  door.Start = std::string(StartTimeOf(doorText));
  // The next line gives the end time and is not examined on its own. A door line that ends
  // the call has no end time; its run still counts, as the shortest run does.
  door.Minutes = kShortestRun;
  door.HasEndLine = i < lastLine;
  if (door.HasEndLine) {
    ++i;
    door.End = std::string(EndTimeOf(logLines[i]));
    door.Minutes = std::max(kShortestRun, MinutesBetween(door.Start, door.End));
  }
  return door;
}

void ScanCallerLog(const bbs::LogLineArray& logLines, int16_t logLineCount, int16_t securityLevel,
                   std::string_view nodePath, uint16_t doorLinesDone,
                   const std::function<void(uint16_t doorLinesDone)>& useRecorded) {
  const int lastLine = std::min<int>(logLineCount, static_cast<int>(logLines.size()) - 1);
  uint8_t shown = 0;
  uint16_t doorLinesSeen = 0;
  const std::vector<CallDoorLine> doors = DoorLinesOfCall(logLines, logLineCount);
  run::NoteCallDoorLines(DoorNamesOfCall(logLines, logLineCount));
  WarnOfBareLf(logLines, lastLine);

  // Every line examined shows the status; a door line and its end line are taken as one.
  auto next = doors.begin();
  for (int i = kFirstExaminedLine; i <= lastLine; ++i) {
    platform::ConsoleGotoXY(kStatusColumn, kFirstRow + shown);
    platform::ConsoleSetColor(platform::kBlue);
    platform::ConsoleWrite("Checking log...");

    if (next == doors.end() || next->Line != i) continue;
    const int doorLine = i;
    DoorRun door = next->Run;
    if (door.HasEndLine) ++i;
    ++next;
    // Counted by an earlier run of this node: passed over.
    if (++doorLinesSeen <= doorLinesDone) {
      run::NoteDoorNotCounted(door.DoorName, kCountedAlready);
      continue;
    }
    std::string& doorName = door.DoorName;
    const std::string doorText = doorName;
    const int16_t minutes = door.Minutes;

    std::string why;
    const bool counts = bbs::LookupMenuDoor(doorName, securityLevel, nodePath, &why);
    if (!why.empty()) run::WarnOfDoorLine(doorLine, doorText, counts, why);
    if (!counts) {
      run::NoteDoorNotCounted(doorName, why);
      continue;
    }
    ShowFoundDoor(kFirstRow + shown, doorName);
    ++shown;
    RecordDoorUse(Truncated(doorName, kDoorNameCapacity), minutes);
    run::NoteDoorCounted(doorName, minutes);
    if (useRecorded) useRecorded(doorLinesSeen);
  }

  platform::ConsoleGotoXY(kStatusColumn, kFirstRow + shown);
  platform::ConsoleWrite(std::string(kStatusClearWidth, ' '));
  ++shown;
  platform::ConsoleGotoXY(kStatusColumn, kFirstRow + shown);
  platform::ConsoleSetColor(platform::kYellow);
  platform::ConsoleWrite("Log Processing Complete...Updating Bulletins...");
  platform::ConsoleNewLine();
  platform::ConsoleSetColor(platform::kLightGrey);
}

}  // namespace korvel::usage
