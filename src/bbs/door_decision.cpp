#include "bbs/door_decision.h"

namespace korvel::bbs {
namespace {

constexpr std::string_view kDoorList = "DOORS.MNU";

void Decided(DoorDecision& d, int line, const std::string& text, int16_t level,
             int16_t securityLevel) {
  d.LineNumber = line;
  d.LineText = text;
  d.Level = level;
  d.Counts = level <= securityLevel;
  d.Why = d.Counts ? DoorWhy::Counted : DoorWhy::LevelAbove;
}

// DOORS.MNU: the lines are read at least once. A later line for the same door may still let it
// count, so only a line that lets it count ends the search.
void DecideByList(DoorDecision& d, int16_t securityLevel, MenuLineSource& lines) {
  d.Why = DoorWhy::NotListed;
  for (;;) {
    const std::optional<std::string> line = lines.Next();
    if (!line) {
      d.Counts = false;
      d.Why = DoorWhy::ReadFailed;
      return;
    }
    ++d.LinesRead;
    const DoorListLine entry = ParseDoorListLine(*line);
    if (entry.Name == d.Name) Decided(d, d.LinesRead + 1, *line, entry.Level, securityLevel);
    if (d.Counts || lines.AtEnd()) return;
  }
}

// A menu file: the first line whose first character is the key gives the name and the level.
// An empty line, or an empty key, matches nothing.
void DecideByKey(DoorDecision& d, int16_t securityLevel, MenuLineSource& lines) {
  d.Why = DoorWhy::NoKeyLine;
  while (!lines.AtEnd()) {
    const std::optional<std::string> line = lines.Next();
    if (!line) {
      d.Why = DoorWhy::ReadFailed;
      return;
    }
    ++d.LinesRead;
    if (!MenuLineHasKey(*line, d.BatchForm.Key)) continue;
    const MenuLine entry = ParseMenuLine(*line);
    d.Name = entry.Description;
    Decided(d, d.LinesRead + 1, *line, entry.Level, securityLevel);
    return;
  }
}

}  // namespace

DoorDecision DecideDoor(std::string_view doorText, int16_t securityLevel, std::string_view nodePath,
                        const OpenMenuFile& open) {
  DoorDecision d{};
  d.Name = std::string(doorText);
  d.Batch = IsBatchDoor(doorText);
  if (d.Batch) {
    d.BatchForm = ParseBatchDoor(doorText, nodePath);
    if (d.BatchForm.Empty) {
      d.Why = DoorWhy::EmptyBatch;
      return d;
    }
    d.MenuFile = d.BatchForm.FileName;
  } else {
    d.MenuFile = std::string(kDoorList);
  }
  MenuLineSource lines = open(d.MenuFile);
  if (!lines.Opened) {
    d.Why = DoorWhy::MenuUnreadable;
    return d;
  }
  if (d.Batch)
    DecideByKey(d, securityLevel, lines);
  else
    DecideByList(d, securityLevel, lines);
  return d;
}

}  // namespace korvel::bbs
