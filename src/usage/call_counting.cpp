/*
 * Counts the door lines of the latest call and keeps the node's record in step with them. The
 * record, when it is asked for, is first turned into a progress: a call that is whole ends there
 * with a notice, and any other goes to the log scan, which is told how many door lines are done
 * already. The scan calls back with its new number done, and each callback replaces the record. A
 * last store after the scan brings the record up to the call's full number when the last callback
 * gave another.
 */
#include "usage/call_counting.h"

#include <string>

#include "platform/console.h"
#include "platform/error_line.h"
#include "run/console_screens.h"
#include "share/written_files.h"
#include "usage/counted_call.h"
#include "usage/counted_call_file.h"
#include "usage/log_scan.h"

namespace korvel::usage {
namespace {

constexpr int kStatusColumn = 10;
constexpr int kFirstRow = 5;

// Builds the record afresh from the lines the call has now, so a call that has grown gets a digest
// over its new length as well. ShowFileError ends the run, so a record that could not be written
// is not noted as written.
void Store(const run::RunState& state, uint64_t callStart, uint16_t doorLinesDone) {
  const CountedCall record = RecordOfCall(state.ConfigFileName, callStart, state.LogLines,
                                          state.LogLineCount, doorLinesDone);
  if (WriteCountedCall(state.ConfigFileName, record) != 0)
    run::ShowFileError(kCountedCallWriteFailed);
  share::NoteWritten(CountedCallName(state.ConfigFileName));
}

void ShowCountedAlready() {
  platform::ConsoleGotoXY(kStatusColumn, kFirstRow);
  platform::ConsoleSetColor(platform::kLightCyan);
  platform::ConsoleWrite("Call counted already by this node...");
  platform::ConsoleNewLine();
  platform::ConsoleGotoXY(kStatusColumn, kFirstRow + 1);
  platform::ConsoleSetColor(platform::kYellow);
  platform::ConsoleWrite("Updating Bulletins...");
  platform::ConsoleNewLine();
  platform::ConsoleSetColor(platform::kLightGrey);
}

std::string DoorLinesText(uint16_t count) {
  return std::to_string(count) + (count == 1 ? " door line" : " door lines");
}

}  // namespace

void CountLatestCall(const run::RunState& state, uint64_t callStart, CountMode mode) {
  CallCounted counted;
  if (mode == CountMode::OnceByThisNode) {
    const CountedCallRead read = ReadCountedCall(state.ConfigFileName);
    if (!read.Warning.empty()) platform::WriteErrorLine("korvel: warning: " + read.Warning);
    counted = DecideCallCounted(read.Record, state.ConfigFileName, callStart, state.LogLines,
                                state.LogLineCount);
  } else {
    // A recount does not look at the record: Progress stays NotYet and DoorLinesDone 0, so the
    // scan begins at the first door line and its first callback replaces whatever record was
    // there.
    counted.DoorLines = CallDoorLines(state.LogLines, state.LogLineCount);
  }

  switch (counted.Progress) {
    case CallProgress::Whole:
      NoteCallCountedAlready(state.LogLines, state.LogLineCount);
      ShowCountedAlready();
      platform::WriteErrorLine(
          "korvel: the latest call (" + DoorLinesText(counted.DoorLines) +
          ") is counted already by this node: nothing is counted again, the bulletins are "
          "rewritten; korvel --recount " +
          state.ConfigFileName + " counts it again");
      return;
    case CallProgress::InPart:
      platform::WriteErrorLine("korvel: the latest call was counted in part by this node (" +
                               std::to_string(counted.DoorLinesDone) + " of its " +
                               DoorLinesText(counted.DoorLines) +
                               " done): counting goes on from the door line on line " +
                               std::to_string(CallLineOfDoorLine(state.LogLines, state.LogLineCount,
                                                                 counted.DoorLinesDone + 1)) +
                               " of the call");
      break;
    case CallProgress::NotYet:
      break;
  }

  // Nothing is written before the first use: a run that fails before it counts anything
  // leaves every file as it was.
  uint16_t stored = counted.DoorLinesDone;
  // True from the start for a call counted in part, since its record is on the disk already and
  // may need the last store even if the scan never calls back.
  bool written = counted.Progress != CallProgress::NotYet;
  ScanCallerLog(state.LogLines, state.LogLineCount, state.SecurityLevel, state.NodePath,
                counted.DoorLinesDone, [&](uint16_t doorLinesDone) {
                  Store(state, callStart, doorLinesDone);
                  stored = doorLinesDone;
                  written = true;
                });
  // A call of which nothing was ever counted needs no record: a run again counts nothing
  // either.
  if (written && stored != counted.DoorLines) Store(state, callStart, counted.DoorLines);
}

}  // namespace korvel::usage
