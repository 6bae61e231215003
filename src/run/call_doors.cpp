/*
 * Keeps one list for the whole process of the call's door lines and their fates. NoteCallDoorLines
 * must fill it first; each later decision then takes the first line still left, so decisions have
 * to come in the log's order.
 */
#include "run/call_doors.h"

namespace korvel::run {
namespace {

std::vector<CallDoorLine>& Lines() {
  // Allocated once and never deleted, so the list can still be read by code that runs while the
  // process exits.
  static auto* lines = new std::vector<CallDoorLine>();
  return *lines;
}

// The first door line that is not decided yet; a door decided beyond the noted ones (which
// the scan never does) is added.
CallDoorLine& NextLeft() {
  for (CallDoorLine& line : Lines())
    if (line.Fate == DoorFate::Left) return line;
  // The new line starts as Left, so the caller must set its fate or the next decision would take
  // it again.
  return Lines().emplace_back();
}

}  // namespace

void NoteCallDoorLines(const std::vector<std::string>& names) {
  Lines().clear();
  for (const std::string& name : names) Lines().push_back({name, DoorFate::Left, 0, {}});
}

void NoteDoorCounted(std::string_view name, int16_t minutes) {
  CallDoorLine& line = NextLeft();
  line.Name = std::string(name);
  line.Fate = DoorFate::Counted;
  line.Minutes = minutes;
}

void NoteDoorNotCounted(std::string_view name, std::string_view why) {
  CallDoorLine& line = NextLeft();
  line.Name = std::string(name);
  line.Fate = DoorFate::NotCounted;
  line.Why = std::string(why);
}

const std::vector<CallDoorLine>& CallDoorLines() { return Lines(); }

uint32_t DoorsCounted() {
  uint32_t counted = 0;
  for (const CallDoorLine& line : Lines()) counted += line.Fate == DoorFate::Counted ? 1 : 0;
  return counted;
}

std::string DoorNamesWith(DoorFate fate) {
  std::string names;
  for (const CallDoorLine& line : Lines()) {
    if (line.Fate != fate) continue;
    if (!names.empty()) names += ", ";
    names += line.Name;
  }
  return names;
}

}  // namespace korvel::run
