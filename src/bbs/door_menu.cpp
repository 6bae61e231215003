#include "bbs/door_menu.h"

#include "bbs/door_decision.h"
#include "bbs/line_warnings.h"
#include "bbs/menu_lines.h"
#include "run/console_screens.h"
#include "run/run_warning.h"
#include "share/io_result.h"
#include "share/pstring.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "share/text_file.h"

namespace korvel::bbs {
namespace {

[[noreturn]] void MenuReadFailed(std::string_view fileName) {
  run::ShowFileError(MenuReadError(fileName));
}

// A read of the menu that failed is never taken for its end: a door would be judged not on
// the menu from a part of it. It ends the run as a failed lock does.
void CheckMenuRead(std::string_view fileName) {
  if (share::IoResult() != 0) MenuReadFailed(fileName);
}

// Opens and locks a menu file whole for reading, or ends the program with the file error
// screen. The header line is read and ignored.
std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

// What the board check would warn of in a menu's line: a bare LF, or a header that is a door
// line. Said once a run, however many door lines read the menu.
void WarnOfMenuLine(std::string_view path, int number, std::string_view line, bool listed) {
  const std::string words = MenuLineWords(number, line, listed, Quote);
  if (!words.empty())
    run::WarnOnce(run::WarningPath(path) + ": line " + std::to_string(number) + ": " + words);
}

void OpenMenu(share::TextFile& menu, std::string_view path, std::string_view fileName) {
  if (!share::OpenSharedText(menu, path, share::kAccessRead, share::kShareDenyNone)) {
    run::ShowFileError(MenuOpenError(fileName));
  }
  if (share::LockTextFile(menu) != 0) MenuReadFailed(fileName);
  const std::string header = share::ReadLine(menu, kMenuLineCapacity);
  CheckMenuRead(fileName);
  WarnOfMenuLine(path, 1, header, fileName == "DOORS.MNU");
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

}  // namespace

std::string MenuOpenError(std::string_view fileName) {
  return "ERROR Opening " + std::string(fileName) + "!";
}

std::string MenuReadError(std::string_view fileName) {
  return "ERROR Reading " + std::string(fileName) + "!";
}

// The menu file is read under its whole-file lock from before its header line until the
// decision is made; every failure of it ends the run.
bool LookupMenuDoor(std::string& doorName, int16_t securityLevel, std::string_view nodePath,
                    std::string* why) {
  share::TextFile menu{};
  std::string fileName;
  std::string path;
  int lineNumber = 1;
  const OpenMenuFile open = [&](const std::string& name) {
    fileName = name;
    path = MenuPath(nodePath, name);
    OpenMenu(menu, path, name);
    return MenuLineSource{true,
                          [&]() -> std::optional<std::string> {
                            std::string line = NextMenuLine(menu, fileName);
                            WarnOfMenuLine(path, ++lineNumber, line, false);
                            return line;
                          },
                          [&] { return MenuAtEnd(menu, fileName); }};
  };
  const std::string doorText = doorName;
  const DoorDecision decision = DecideDoor(doorText, securityLevel, nodePath, open);
  if (!fileName.empty()) CloseMenuFile(menu, fileName);
  doorName = RecordedName(decision, doorText);
  if (why != nullptr) *why = DoorWhyWords(decision, doorText, nodePath);
  return decision.Counts;
}

}  // namespace korvel::bbs
