/*
 * Takes a run from the banner to the bulletins in a fixed order, with each step leaving its
 * results in the shared RunState for the next. The settings are read before the paths are checked,
 * and the display directory is resolved before the bulletins are written. The usage and
 * configuration error screens do not return, so the code after them can rely on the test having
 * passed.
 */
#include "app/run_driver.h"

#include <cstdint>
#include <string>
#include <vector>

#include "app/board_check.h"
#include "app/config_file.h"
#include "app/console_screens.h"
#include "app/file_exists.h"
#include "app/program_info.h"
#include "app/run_state.h"
#include "bbs/caller_log.h"
#include "bbs/node_record.h"
#include "bulletin/bulletin_pass.h"
#include "platform/console.h"
#include "share/pstring.h"
#include "usage/log_scan.h"

namespace korvel::app {
namespace {

void ShowBanner() {
  platform::ConsoleSetColor(platform::kYellow);
  CenterWrite(1, kProgramTitle);
  platform::ConsoleSetColor(platform::kLightMagenta);
  CenterWriteLn(2, "Door usage bulletins for multi-node boards");
  platform::ConsoleSetColor(platform::kLightGrey);
}

constexpr int16_t kConfigLines = 8;

void ReadSettings(RunState& run) {
  // Line n of the file sits at index n - 1, so the count must cover lines[7].
  const std::vector<std::string> lines = ReadConfigLines(run.ConfigFileName, kConfigLines);
  run.BoardName = lines[0];
  run.Line2 = lines[1];
  run.MainBbsPath = lines[2];
  run.NodePath = lines[3];
  run.BulletinBase = lines[4];
  run.SecurityLevel = DecodeSecurityLevel(lines[5]);
  run.BulletinLines = std::array<std::string, 2>{lines[6], lines[7]};
}

// False, with the message set, when a board directory does not hold its system file.
bool BoardPathsAreRight(RunState& run) {
  if (!FileExists(Cut(run.MainBbsPath + "\\SYSDAT1.DAT"))) {
    run.PathErrorMessage = "Main BBS Path is incorrect";
    return false;
  }
  if (!FileExists(Cut(run.NodePath + "\\SYSDAT2.DAT"))) {
    run.PathErrorMessage = "Node Path is incorrect";
    return false;
  }
  return true;
}

}  // namespace

int RunKorvel(int argc, const char* const* argv) {
  // Stands before the clear and the banner, so a check leaves the screen and the run state
  // untouched up to here.
  if (IsCheckCommand(argc, argv)) return RunBoardCheck(argc, argv);
  RunState& run = Run();
  platform::ConsoleClear();
  ShowBanner();

  int argumentCount = argc - 1;
  run.ConfigFileName = Cut(argumentCount >= 1 && argv[1] != nullptr ? argv[1] : "");
  if (argumentCount != 1) ShowUsage();
  if (!FileExists(run.ConfigFileName)) ShowUsage();

  ReadSettings(run);
  if (!BoardPathsAreRight(run)) ShowConfigError(run.PathErrorMessage);

  // Must run only once: a second pass would put the directory in front twice.
  run.BulletinBase = Cut(bbs::ResolveDisplayDir(run.MainBbsPath, run.NodePath) + run.BulletinBase);

  run.LogLineCount = 0;
  run.CallerLogPath = Cut(run.MainBbsPath + "\\MWORK\\CALLERS.LOG");
  bbs::ReadCallerLog(run.CallerLogPath, run.LogLines, run.LogLineCount);
  usage::ScanCallerLog(run.LogLines, run.LogLineCount);
  bulletin::WriteBulletins(run.BulletinBase);

  platform::ConsoleSetColor(platform::kLightGrey);
  platform::ConsoleNewLine();
  platform::ConsoleNewLine();
  return 0;
}

}  // namespace korvel::app
