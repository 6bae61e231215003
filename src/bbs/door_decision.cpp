#include "bbs/door_decision.h"

#include "bbs/line_warnings.h"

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

namespace korvel::bbs {
namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string RecordedName(const DoorDecision& decision, std::string_view doorText) {
  return decision.Batch && decision.LineNumber != 0 ? decision.Name : std::string(doorText);
}

std::string DoorWhyWords(const DoorDecision& decision, std::string_view doorText,
                         std::string_view nodePath) {
  std::string words;
  switch (decision.Why) {
    case DoorWhy::Counted:
      break;
    case DoorWhy::LevelAbove:
      words = decision.MenuFile + " line " + std::to_string(decision.LineNumber) +
              ": its level is above the security level";
      break;
    case DoorWhy::NotListed:
      words = "not on DOORS.MNU";
      break;
    case DoorWhy::NoKeyLine:
      words = "the menu " + decision.BatchForm.FileName + " has no line with its key " +
              Quoted(decision.BatchForm.Key);
      break;
    case DoorWhy::EmptyBatch:
      words = "a batch-file door with nothing after its menu word";
      break;
    case DoorWhy::MenuUnreadable:
      words = "its menu file cannot be read";
      break;
    case DoorWhy::ReadFailed:
      words = "a read of its menu file failed";
      break;
  }
  if (decision.Why == DoorWhy::Counted || decision.Why == DoorWhy::LevelAbove) {
    const std::string levelText = decision.Batch ? ParseMenuLine(decision.LineText).LevelText
                                                 : ParseDoorListLine(decision.LineText).LevelText;
    if (!IsPlainLevel(levelText)) {
      if (!words.empty()) words += "; ";
      words += decision.MenuFile + " line " + std::to_string(decision.LineNumber) + ": " +
               LevelNotNumberWords(levelText, decision.Level, Quoted);
    }
  }
  if (decision.Batch && !decision.Counts) {
    const std::string other = OtherNodePathWords(doorText, nodePath, Quoted);
    if (!other.empty()) words += "; " + other;
  }
  return words;
}

}  // namespace korvel::bbs
