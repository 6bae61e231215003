// The door lines of the call a run counts, in the log's order, and what became of each: the
// log scan notes them all before it decides the first, then each as it is decided. The line
// on standard error of a run that fails names the doors counted and the door lines left; the
// summary at the end of a transcript names them all.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::run {

enum class DoorFate : uint8_t {
  Left,        // not decided yet (a run that ended before it)
  Counted,     // its record is in KORVEL.DAT
  NotCounted,  // the menus do not let it count
};

struct CallDoorLine {
  std::string Name;  // as the log gives it, or as its menu line names it once decided
  DoorFate Fate = DoorFate::Left;
  int16_t Minutes = 0;  // for a counted door
  std::string Why;      // for a door not counted, in the check's words
};

// The door lines of the call, each still left.
void NoteCallDoorLines(const std::vector<std::string>& names);
// The first door line left is counted under `name` for `minutes`, or not counted for `why`
// (any reason a run has to pass a door line by, in the words the summary shows).
void NoteDoorCounted(std::string_view name, int16_t minutes);
void NoteDoorNotCounted(std::string_view name, std::string_view why);

const std::vector<CallDoorLine>& CallDoorLines();
// How many door lines of the call are counted so far.
uint32_t DoorsCounted();

// "CHESS, TRADE WARS 2002": the names of the door lines with the fate, in the log's order.
std::string DoorNamesWith(DoorFate fate);

}  // namespace korvel::run
