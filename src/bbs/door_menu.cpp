#include "bbs/door_menu.h"

#include "app/config_file.h"
#include "app/console_screens.h"
#include "share/io_result.h"
#include "share/pstring.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "share/text_file.h"

namespace korvel::bbs {
namespace {

constexpr std::size_t kMenuLineCapacity = 80;
constexpr std::size_t kMenuPathCapacity = 80;
constexpr std::size_t kMenuWordCapacity = 8;
constexpr std::string_view kBatchMark = ".BAT";

// The text before the first occurrence of `mark`; empty when `mark` does not occur.
std::string_view Before(std::string_view text, std::string_view mark) {
  const std::size_t at = text.find(mark);
  return at == std::string_view::npos ? std::string_view() : text.substr(0, at);
}

// Drops the first `count` characters (all of them when the text is shorter).
std::string_view DropFront(std::string_view text, std::size_t count) {
  return text.substr(count < text.size() ? count : text.size());
}

// Menu levels compare as 16-bit signed values; text that is not wholly a number gives 0.
int16_t MenuLevel(std::string_view text) {
  return static_cast<int16_t>(static_cast<uint16_t>(app::StrToInt(text)));
}

// The menu file that a batch name's menu word stands for.
std::string MenuFileWord(std::string_view menuWord) {
  if (menuWord == "MESS") return "MESSAGE";
  if (menuWord == "FILE") return "FILES";
  if (menuWord == "SYS") return "SYSOP";
  return std::string(menuWord);
}

[[noreturn]] void MenuReadFailed(std::string_view fileName) {
  app::ShowFileError("ERROR Reading " + std::string(fileName) + "!");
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
    app::ShowFileError("ERROR Opening " + std::string(fileName) + "!");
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
  const std::string path = Cut(Cut(nodePath) + "\\NWORK\\DOORS.MNU", kMenuPathCapacity);
  constexpr std::string_view kFileName = "DOORS.MNU";
  share::TextFile menu{};
  OpenMenuFile(menu, path, kFileName);

  bool counts = false;
  for (;;) {
    const std::string line = NextMenuLine(menu, kFileName);
    std::string_view rest = DropFront(line, 2);
    const std::string_view name = Before(rest, ",");
    rest = DropFront(rest, rest.find(',') == std::string_view::npos ? 0 : name.size() + 1);
    const std::string_view skipped = Before(rest, ",");
    rest = DropFront(rest, rest.find(',') == std::string_view::npos ? 0 : skipped.size() + 1);
    // A later line for the same door may still let it count, so only a line that lets it
    // count ends the search.
    if (name == doorName) counts = MenuLevel(rest) <= securityLevel;
    if (counts || MenuAtEnd(menu, kFileName)) break;
  }

  CloseMenuFile(menu, kFileName);
  return counts;
}

// A door started through a menu batch file: the node path, one character, then the menu
// word, the key and ".BAT". The menu line with that key gives the name and the level.
bool LookupBatchDoor(std::string& doorName, int16_t securityLevel, std::string_view nodePath) {
  const std::string rest = Cut(DropFront(doorName, nodePath.size() + 1), kMenuLineCapacity);
  // The menu word stands before the key, which stands right before ".BAT".
  const std::string_view beforeMark = Before(rest, kBatchMark);
  const std::string menuWord =
      Cut(beforeMark.substr(0, beforeMark.empty() ? 0 : beforeMark.size() - 1), kMenuWordCapacity);
  const std::string_view afterWord = DropFront(rest, menuWord.size());
  const std::string key = Cut(Before(afterWord, kBatchMark), 1);
  if (afterWord.empty()) return false;

  const std::string fileName = MenuFileWord(menuWord) + ".MNU";
  const std::string path = Cut(Cut(nodePath) + "\\NWORK\\" + fileName, kMenuPathCapacity);
  share::TextFile menu{};
  OpenMenuFile(menu, path, fileName);

  // An empty line, or an empty key, matches nothing.
  bool found = false;
  std::string line;
  while (!MenuAtEnd(menu, fileName)) {
    line = NextMenuLine(menu, fileName);
    if (!line.empty() && !key.empty() && line[0] == key[0]) {
      found = true;
      break;
    }
  }
  CloseMenuFile(menu, fileName);
  if (!found) return false;

  std::string_view entry = DropFront(line, 2);
  doorName = std::string(Before(entry, ","));
  entry = DropFront(entry, doorName.size() + 1);
  return MenuLevel(entry) <= securityLevel;
}

}  // namespace

bool LookupMenuDoor(std::string& doorName, int16_t securityLevel, std::string_view nodePath) {
  if (doorName.find(kBatchMark) != std::string::npos) {
    return LookupBatchDoor(doorName, securityLevel, nodePath);
  }
  return LookupDoorList(doorName, securityLevel, nodePath);
}

}  // namespace korvel::bbs
