// Whether a door of the caller log counts at a security level, and why: by name in DOORS.MNU,
// or for a door started through a menu batch file, by its key in that menu's file, which also
// gives its name. The decision reads the menu's lines from a source that its caller opens, and
// stops reading where the lookup stops: at the line that lets the door count, or the key's
// line. The run reads from its locked menu file; the board check reads the same lines its own
// way and puts the decision into words.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bbs/menu_lines.h"

namespace korvel::bbs {

// The lines of a menu file after its header line, as the lookup reads them.
struct MenuLineSource {
  bool Opened;  // false: the file cannot be read, and the lookup ends there
  // The next line (80 characters kept); nothing when the read failed, which ends the search.
  std::function<std::optional<std::string>()> Next;
  // Whether no line follows.
  std::function<bool()> AtEnd;
};
// Opens a menu file of NWORK by its name ("DOORS.MNU", "MESSAGE.MNU") and reads its header.
using OpenMenuFile = std::function<MenuLineSource(const std::string& fileName)>;

enum class DoorWhy : uint8_t {
  Counted,         // the line's level is within the security level
  LevelAbove,      // the door's line (the last of its name) has a level above it
  NotListed,       // no line of DOORS.MNU names the door
  NoKeyLine,       // no line of the batch door's menu file carries its key
  EmptyBatch,      // nothing follows the batch name's menu word: no file is read
  MenuUnreadable,  // the menu file cannot be opened
  ReadFailed,      // a read of the menu file failed
};

struct DoorDecision {
  bool Counts;
  DoorWhy Why;
  std::string Name;      // the door's name: a batch door's line gives its description
  bool Batch;            // the door text names a menu batch file
  BatchDoor BatchForm;   // its parts, for a batch door
  std::string MenuFile;  // the file looked in; empty when none is read
  int LineNumber;        // of the deciding line, the header being line 1; 0 for none
  std::string LineText;
  int16_t Level;  // the deciding line's level
  int LinesRead;  // lines after the header that the lookup read
};

DoorDecision DecideDoor(std::string_view doorText, int16_t securityLevel, std::string_view nodePath,
                        const OpenMenuFile& open);

// The name a door is recorded under: a batch door takes the description of its key's line,
// whether or not it counts; any other door the log's door text.
std::string RecordedName(const DoorDecision& decision, std::string_view doorText);

// The decision in a few words, for a run's account of the call ("not on DOORS.MNU"; "its
// level is above the security level"): empty for a door that counts with a plain level.
// `doorText` is the log's door text and `nodePath` the node's path, which tell a batch door
// started from another node's directory.
std::string DoorWhyWords(const DoorDecision& decision, std::string_view doorText,
                         std::string_view nodePath);

}  // namespace korvel::bbs
