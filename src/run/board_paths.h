// The test of the two board directories, which a run makes once it has read the configuration
// and before it reads anything of the board: each must hold its system file (a plain file,
// found by the search a run makes), or the run ends on the configuration error screen with the
// directory's message. The board check takes the same names and messages from here.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace korvel::run {

struct BoardPathTest {
  std::string Topic;       // the system file's own name, "SYSDAT1.DAT"
  std::string SystemFile;  // its DOS name in the directory, as the run looks for it
  std::string Message;     // the configuration error screen's text when it is not there
};

// MainBbsPath's test, then NodePath's, in the order a run makes them.
std::array<BoardPathTest, 2> BoardPathTests(std::string_view mainBbsPath,
                                            std::string_view nodePath);

// The message of the first test whose system file a run does not find (noting why, for the
// failure line), or nothing when both are there.
std::string FirstBoardPathFault(std::string_view mainBbsPath, std::string_view nodePath);

}  // namespace korvel::run
