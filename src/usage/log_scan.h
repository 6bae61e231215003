// The log scan: finds the door runs of the latest call, shows the counted ones and records them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/caller_log.h"

namespace korvel::usage {

inline constexpr std::string_view DoorLineMarker = "Executed door:";

// Minutes from start to end (HH:MM each), 0 to 1439, wrapping past midnight.
int16_t MinutesBetween(std::string_view start, std::string_view end);

bool IsDoorLine(std::string_view line);
// The door name of a door line, as the scan takes it.
std::string DoorNameOfLine(std::string_view line);

// One door run: the door name as the log gives it, the start time, and the end time from the
// line after the door line (none when the door line ends the call), with the minutes counted.
struct DoorRun {
  std::string DoorName;
  std::string Start;
  std::string End;
  bool HasEndLine;
  int16_t Minutes;  // at least 1
};
// The run whose door line is entry i (2 to lastLine); i moves onto the end line, if any.
DoorRun ReadDoorRun(const bbs::LogLineArray& logLines, int& i, int lastLine);

// The first line of the call that is examined: line 1, the first after the separator, never is.
inline constexpr int kFirstExaminedLine = 2;

// A door line of the latest call as every walk of the call takes it: its line of the call
// (from 1), its run, and whether its end line is itself a door line, which is then not
// examined as one.
struct CallDoorLine {
  int Line;
  DoorRun Run;
  bool EndIsDoorLine;
};
// The door lines of the call's first `logLineCount` lines, in order. The scan, the record of
// a call's progress and the board check all walk this one list.
std::vector<CallDoorLine> DoorLinesOfCall(const bbs::LogLineArray& logLines, int16_t logLineCount);

// The call's door lines, each noted as one that an earlier run of this node counted (the run's
// summary names them so).
void NoteCallCountedAlready(const bbs::LogLineArray& logLines, int16_t logLineCount);

// Walks the lines of the latest call; a door counts when the menus under `nodePath` offer it
// at or below `securityLevel`. The first `doorLinesDone` door lines are done already (an
// earlier run of this node counted them) and are passed over; after each use recorded,
// `useRecorded` is told how many door lines are done.
void ScanCallerLog(const bbs::LogLineArray& logLines, int16_t logLineCount, int16_t securityLevel,
                   std::string_view nodePath, uint16_t doorLinesDone = 0,
                   const std::function<void(uint16_t doorLinesDone)>& useRecorded = {});

}  // namespace korvel::usage
