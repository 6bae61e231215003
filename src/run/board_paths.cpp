/*
 * Builds the system file tests of the two board directories and tries them in order, stopping at
 * the first file not found, so that with both missing only the main path's message comes back.
 */
#include "run/board_paths.h"

#include "run/file_exists.h"
#include "share/pstring.h"

namespace korvel::run {

std::array<BoardPathTest, 2> BoardPathTests(std::string_view mainBbsPath,
                                            std::string_view nodePath) {
  // The separator is added here: "C:\BBS" gives "C:\BBS\SYSDAT1.DAT".
  return {{
      {"SYSDAT1.DAT", Truncated(std::string(mainBbsPath) + "\\SYSDAT1.DAT"),
       "Main BBS Path is incorrect"},
      {"SYSDAT2.DAT", Truncated(std::string(nodePath) + "\\SYSDAT2.DAT"), "Node Path is incorrect"},
  }};
}

std::string FirstBoardPathFault(std::string_view mainBbsPath, std::string_view nodePath) {
  for (const BoardPathTest& test : BoardPathTests(mainBbsPath, nodePath))
    if (!FileExistsOrNoteWhy(test.SystemFile)) return test.Message;
  return std::string();
}

}  // namespace korvel::run
