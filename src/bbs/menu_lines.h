// The door menus' lines and the batch-file form of a door text, taken apart as the menu
// lookup reads them. No file is touched here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::bbs {

constexpr std::size_t kMenuLineCapacity = 80;

// A line of DOORS.MNU: key, separator, door name, a field that is skipped, level. The fields
// are found by the next comma; a missing comma leaves the rest of the line to the next field.
struct DoorListLine {
  std::string Name;
  int16_t Level;
  std::string LevelText;  // the text the level is read from
};
DoorListLine ParseDoorListLine(std::string_view line);

// A door text that names a menu batch file (it holds ".BAT").
bool IsBatchDoor(std::string_view doorText);

// The node path, one character, then the menu word, the key and ".BAT". `Empty`: nothing
// follows the menu word, and the door does not count without a file being read.
struct BatchDoor {
  std::string MenuWord;  // as the batch name gives it, at most 8 characters
  std::string Key;       // one character, or none
  std::string FileName;  // the menu file: the mapped word and ".MNU"
  bool Empty;
};
BatchDoor ParseBatchDoor(std::string_view doorText, std::string_view nodePath);
// The node path as a batch door's text spells it: the text before the backslash in front of
// the batch name. A run does not compare it with NodePath; it only counts NodePath's length
// off the text. Empty where there is no backslash before ".BAT".
std::string BatchDoorPath(std::string_view doorText);

// The menu files of the batch words that stand for a file of another name ("MESS" for
// MESSAGE.MNU).
std::vector<std::string> MappedMenuFiles();

// Whether a menu file's line carries the key (an empty line or key matches nothing).
bool MenuLineHasKey(std::string_view line, std::string_view key);

// A menu file's line: key, separator, description (up to the next comma), one character, level.
struct MenuLine {
  std::string Description;
  int16_t Level;
  std::string LevelText;  // the text the level is read from
};
MenuLine ParseMenuLine(std::string_view line);

// Whether a level's text is plainly a number: digits only. Anything else (a sign, a space, a
// letter, a decimal point, a "$") is read by the board's own rule, most often as 0.
bool IsPlainLevel(std::string_view levelText);

// NodePath, "\NWORK\" and the file name, cut to 80 characters.
std::string MenuPath(std::string_view nodePath, std::string_view fileName);

}  // namespace korvel::bbs
