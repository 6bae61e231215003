#include "bbs/door_menu.h"

#include "run/console_screens.h"
#include "bbs/menu_lines.h"
#include "share/io_result.h"
#include "share/pstring.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "share/text_file.h"

namespace korvel::bbs {
namespace {

[[noreturn]] void MenuReadFailed(std::string_view fileName) {
  run::ShowFileError("ERROR Reading " + std::string(fileName) + "!");
}

// A read of the menu that failed is never taken for its end: a door would be judged not on
// the menu from a part of it. It ends the run as a failed lock does.
void CheckMenuRead(std::string_view fileName) {
  if (share::IoResult() != 0) MenuReadFailed(fileName);
}

// Opens and locks a menu file whole for reading, or ends the program with the file error
// screen. The header line is read and ignored.
void OpenMenuFile(share::TextFile& menu, std::string_view path, std::string_view fileName) {
  if (!share::OpenSharedText(menu, path, share::kAccessRead, share::kShareDenyNone)) {
    run::ShowFileError("ERROR Opening " + std::string(fileName) + "!");
  }
  if (share::LockTextFile(menu) != 0) MenuReadFailed(fileName);
  share::ReadLine(menu, kMenuLineCapacity);
  CheckMenuRead(fileName);
}

// An unlock or a close that fails may have given the lock up before the search was over.
void CloseMenuFile(share::TextFile& menu, std::string_view fileName) {
  const uint16_t unlocked = share::UnlockTextFile(menu);
  share::CloseText(menu);
  const uint16_t closed = share::IoResult();
  if (unlocked != 0 || closed != 0) MenuReadFailed(fileName);
}

std::string NextMenuLine(share::TextFile& menu, std::string_view fileName) {
  std::string line = share::ReadLine(menu, kMenuLineCapacity);
  CheckMenuRead(fileName);
  return line;
}

bool MenuAtEnd(share::TextFile& menu, std::string_view fileName) {
  const bool atEnd = share::AtEnd(menu);
  CheckMenuRead(fileName);
  return atEnd;
}

// DOORS.MNU: key, separator, door name, a field that is skipped, level. The fields are found
// by the next comma; a missing comma leaves the rest of the line to the following field.
bool LookupDoorList(const std::string& doorName, int16_t securityLevel,
                    std::string_view nodePath) {
  constexpr std::string_view kFileName = "DOORS.MNU";
  const std::string path = MenuPath(nodePath, kFileName);
  share::TextFile menu{};
  OpenMenuFile(menu, path, kFileName);

  bool counts = false;
  for (;;) {
    const DoorListLine entry = ParseDoorListLine(NextMenuLine(menu, kFileName));
    // A later line for the same door may still let it count, so only a line that lets it
    // count ends the search.
    if (entry.Name == doorName) counts = entry.Level <= securityLevel;
    if (counts || MenuAtEnd(menu, kFileName)) break;
  }

  CloseMenuFile(menu, kFileName);
  return counts;
}

// A door started through a menu batch file: the node path, one character, then the menu
// word, the key and ".BAT". The menu line with that key gives the name and the level.
bool LookupBatchDoor(std::string& doorName, int16_t securityLevel, std::string_view nodePath) {
  const BatchDoor batch = ParseBatchDoor(doorName, nodePath);
  if (batch.Empty) return false;

  const std::string& fileName = batch.FileName;
  const std::string path = MenuPath(nodePath, fileName);
  share::TextFile menu{};
  OpenMenuFile(menu, path, fileName);

  // An empty line, or an empty key, matches nothing.
  bool found = false;
  std::string line;
  while (!MenuAtEnd(menu, fileName)) {
    line = NextMenuLine(menu, fileName);
    if (MenuLineHasKey(line, batch.Key)) {
      found = true;
      break;
    }
  }
  CloseMenuFile(menu, fileName);
  if (!found) return false;

  const MenuLine entry = ParseMenuLine(line);
  doorName = entry.Description;
  return entry.Level <= securityLevel;
}

}  // namespace

bool LookupMenuDoor(std::string& doorName, int16_t securityLevel, std::string_view nodePath) {
  if (IsBatchDoor(doorName)) {
    return LookupBatchDoor(doorName, securityLevel, nodePath);
  }
  return LookupDoorList(doorName, securityLevel, nodePath);
}

}  // namespace korvel::bbs
