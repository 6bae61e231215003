/*
 * Puts into words what was already decided about a door line; it returns text and leaves the
 * reporting to its callers. DoorListWhy serves doors of DOORS.MNU and BatchWhy batch-file doors.
 * Both branch on d.Why, share LevelText for the two outcomes that compare levels, and fall out of
 * the switch to a "no such line" text for the reasons they do not name.
 */
#include "check/check_door_words.h"

#include <algorithm>

#include "bbs/menu_lines.h"
#include "check/check_report.h"

namespace korvel::check {

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // For empty text or spaces alone; going on would pass npos to substr, which throws.
  if (first == std::string_view::npos) return {};
  // For "  A B " the first is 2 and the last 4, so 3 characters are kept: the inner space stays.
  // Tabs are not trimmed.
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

bool IsTime(std::string_view text) {
  auto digit = [&text](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  // The length is tested first, so digit never indexes past the end of a shorter text.
  return text.size() == 5 && digit(0) && digit(1) && digit(3) && digit(4);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds a to z only, 'k' (107) to 'K' (75); any other byte must match exactly, whatever the
    // locale.
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string MinutesText(const usage::DoorRun& door) {
  const std::string minutes = Plural(static_cast<uint64_t>(door.Minutes), "minute", "minutes");
  if (!door.HasEndLine) return minutes + " (the door line ends the call: no end time)";
  return minutes + " (" + door.Start + " to " + door.End + ")";
}

std::string LevelText(const CheckedSettings& settings, const bbs::DoorDecision& d) {
  // Does not compare the levels again: every reason but LevelAbove reads "within", so it is meant
  // for Counted and LevelAbove only.
  return "level " + std::to_string(d.Level) +
         (d.Why == bbs::DoorWhy::LevelAbove ? " above" : " within") + " the security level " +
         std::to_string(settings.SecurityLevel);
}

std::string DoorListWhy(const CheckedSettings& settings, const bbs::DoorDecision& d,
                        const std::string& hint) {
  // Used by the two outcomes that have a menu line to quote; the others return without it.
  const std::string where =
      "DOORS.MNU line " + std::to_string(d.LineNumber) + " " + Quoted(d.LineText) + ": ";
  switch (d.Why) {
    case bbs::DoorWhy::Counted:
      return where + LevelText(settings, d);
    case bbs::DoorWhy::LevelAbove:
      return where + "its level is above the security level (" + LevelText(settings, d) + ")";
    case bbs::DoorWhy::MenuUnreadable:
      return "a run stops at this door: DOORS.MNU cannot be read";
    case bbs::DoorWhy::ReadFailed:
      return "a run stops at this door: a read of DOORS.MNU fails";
    default:
      break;
  }
  std::string why = "not on DOORS.MNU (names compare exactly, case and spaces included)";
  // An empty hint means no near match to name. A hint "CHESS " differs from its trimmed form, so
  // the reader is told about the space that the quotes alone may not make plain.
  if (!hint.empty())
    why += "; a line names " + Quoted(hint) +
           (Trimmed(hint) != hint ? ", with spaces that are part of the name" : "");
  return why;
}

std::string BatchWhy(const CheckedSettings& settings, const bbs::DoorDecision& d,
                     const std::string& doorText) {
  const std::string& nodePath = settings.NodePath;
  const bbs::BatchDoor& batch = d.BatchForm;
  const std::string logPath = bbs::BatchDoorPath(doorText);
  std::string spelling;
  // Added to the end of each outcome, as the spelling shifts where the batch name starts. A
  // NodePath of 5 characters is skipped with one more after it: the text is cut at offset 6, which
  // is character 7 counted from 1. The min keeps substr from throwing on a shorter door text.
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
      return where + LevelText(settings, d) + spelling;
    case bbs::DoorWhy::LevelAbove:
      return where + "its level is above the security level (" + LevelText(settings, d) + ")" +
             spelling;
    default:
      break;
  }
  return "the batch file's menu " + Quoted(batch.FileName) +
         " has no line with the matching description (" + what + ")" + spelling;
}

}  // namespace korvel::check
