#include "bbs/door_menu.h"

#include "app/console_screens.h"
#include "bbs/menu_lines.h"
#include "share/io_result.h"
#include "share/pstring.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "share/text_file.h"

namespace korvel::bbs {
namespace {

// Opens and locks a menu file whole for reading, or ends the program with the file error
// screen. The header line is read and ignored; `headerRead` is false when that read failed.
void OpenMenuFile(share::TextFile& menu, std::string_view path, std::string_view fileName,
                  bool& headerRead) {
  if (!share::OpenSharedText(menu, path, share::kAccessRead, share::kShareDenyNone)) {
    app::ShowFileError("ERROR Opening " + std::string(fileName) + "!");
  }
  if (share::LockTextFile(menu) != 0) {
    app::ShowFileError("ERROR Reading " + std::string(fileName) + "!");
  }
  share::ReadLine(menu, kMenuLineCapacity);
  headerRead = share::IoResult() == 0;
}

void CloseMenuFile(share::TextFile& menu) {
  share::UnlockTextFile(menu);
  share::CloseText(menu);
  share::IoResult();  // failures of the reads and the close are not reported
}

// The next menu line; false when the read failed, which ends a search as the end of the file.
bool NextMenuLine(share::TextFile& menu, std::string& line) {
  line = share::ReadLine(menu, kMenuLineCapacity);
  return share::IoResult() == 0;
}

// DOORS.MNU: key, separator, door name, a field that is skipped, level. The fields are found
// by the next comma; a missing comma leaves the rest of the line to the following field.
bool LookupDoorList(const std::string& doorName, int16_t securityLevel,
                    std::string_view nodePath) {
  const std::string path = MenuPath(nodePath, "DOORS.MNU");
  share::TextFile menu{};
  bool readable = false;
  OpenMenuFile(menu, path, "DOORS.MNU", readable);

  bool counts = false;
  std::string line;
  while (readable && NextMenuLine(menu, line)) {
    const DoorListLine entry = ParseDoorListLine(line);
    // A later line for the same door may still let it count, so only a line that lets it
    // count ends the search.
    if (entry.Name == doorName) counts = entry.Level <= securityLevel;
    if (counts || share::AtEnd(menu)) break;
  }

  CloseMenuFile(menu);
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
  bool readable = false;
  OpenMenuFile(menu, path, fileName, readable);

  // An empty line, or an empty key, matches nothing.
  bool found = false;
  std::string line;
  while (readable && !share::AtEnd(menu) && NextMenuLine(menu, line)) {
    if (MenuLineHasKey(line, batch.Key)) {
      found = true;
      break;
    }
  }
  CloseMenuFile(menu);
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
