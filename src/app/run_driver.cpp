#include "app/run_driver.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program_info.h"
#include "bbs/caller_log.h"
#include "bbs/node_record.h"
#include "bulletin/bulletin_names.h"
#include "bulletin/bulletin_pass.h"
#include "bulletin/new_history.h"
#include "check/board_check.h"
#include "platform/console.h"
#include "platform/dos_name.h"
#include "platform/file_failure.h"
#include "platform/path_trust.h"
#include "run/board_paths.h"
#include "run/board_trust.h"
#include "run/config_control_bytes.h"
#include "run/config_file.h"
#include "run/console_screens.h"
#include "run/file_exists.h"
#include "run/run_state.h"
#include "run/run_summary.h"
#include "share/pstring.h"
#include "usage/call_counting.h"
#include "usage/counted_call.h"
#include "usage/door_record.h"

namespace korvel::app {
namespace {

void ShowBanner() {
  platform::ConsoleSetColor(platform::kYellow);
  run::CenterWrite(1, kProgramTitle);
  platform::ConsoleSetColor(platform::kLightMagenta);
  run::CenterWriteLn(2, "Door usage bulletins for multi-node boards");
  platform::ConsoleSetColor(platform::kLightGrey);
}

constexpr int16_t kConfigLines = run::kConfigLinesRead;

// Lines 1 to 6 into the run's state; lines 7 to 9, which only the bulletin pass uses, are
// given back. The file is this node's own, so all nine are read in one open. A line that
// holds a control byte ends the run on the configuration error screen.
bulletin::BulletinSettings ReadSettings(run::RunState& state) {
  const std::vector<std::string> lines = run::ReadConfigLines(state.ConfigFileName, kConfigLines);
  if (const std::optional<run::ControlByteAt> at = run::FirstConfigControlByte(lines)) {
    platform::NoteFileFailure(platform::HostPath(state.ConfigFileName), run::ControlByteDetail(*at),
                              true);
    run::ShowConfigError(run::ControlByteMessage(at->Line));
  }
  state.BoardName = lines[0];
  state.Line2 = lines[1];
  state.MainBbsPath = lines[2];
  state.NodePath = lines[3];
  state.BulletinName = lines[4];
  state.SecurityLevel = run::DecodeSecurityLevel(lines[5]);
  return {state.BoardName, run::DecodeOldDays(lines[6]), run::DecodePurgeDays(lines[7]),
          lines[run::kHtmlPageLine - 1]};
}

// Steps 1 to 8 of a run: the banner, the command line, the configuration, the two board paths
// and the display directory. Gives lines 7 and 8 decoded, and line 9; a command line without
// exactly one configuration file shows the usage screen. A run as root first makes sure that root
// alone can change the files it reads its settings from and writes, each before the first open of
// it.
bulletin::BulletinSettings PrepareRun(run::RunState& state, const CommandLine& line) {
  platform::ConsoleClear();
  ShowBanner();

  state.ConfigFileName = Truncated(line.ConfigFiles.empty() ? "" : line.ConfigFiles.front());
  if (!line.Fits) run::ShowUsage();
  const std::string& command = line.Text;
  // The directories judged for one name are not looked at again for the next.
  platform::TrustedWays known;
  run::EndIfOthersMayChange(run::ConfigNames(state.ConfigFileName), command, known);
  if (!run::FileExists(state.ConfigFileName)) run::ShowUsage();

  const bulletin::BulletinSettings bulletinSettings = ReadSettings(state);
  run::EndIfOthersMayChange(run::RecordNames(usage::kDoorDataFileName, state.NodePath), command,
                            known);
  // The node's record of the call it counted last, beside the configuration file.
  run::EndIfOthersMayChange({usage::CountedCallName(state.ConfigFileName),
                             usage::CountedCallTempName(state.ConfigFileName)},
                            command, known);
  // A board directory that does not hold its system file: the failure line names the file
  // looked for and what is there.
  state.PathErrorMessage = run::FirstBoardPathFault(state.MainBbsPath, state.NodePath);
  if (!state.PathErrorMessage.empty()) run::ShowConfigError(state.PathErrorMessage);

  state.BulletinBase =
      Truncated(bbs::ResolveDisplayDir(state.MainBbsPath, state.NodePath) + state.BulletinName);
  run::EndIfOthersMayChange(run::BulletinNames(state.BulletinBase), command, known);
  if (!bulletinSettings.HtmlPagePath.empty())
    run::EndIfOthersMayChange({bulletinSettings.HtmlPagePath}, command, known);
  // Bulletin names that meet end the run before it counts a use.
  bulletin::RefuseMeetingNames(state.BulletinBase);
  return bulletinSettings;
}

void EndRun() {
  platform::ConsoleSetColor(platform::kLightGrey);
  platform::ConsoleNewLine();
  platform::ConsoleNewLine();
}

}  // namespace

int RunKorvel(const CommandLine& line) {
  usage::CountMode mode = usage::CountMode::OnceByThisNode;
  switch (line.What) {
    case Command::Check:
      return check::RunBoardCheck(line.ConfigFiles);
    case Command::Bulletins:
      return RunBulletinsOnly(line);
    case Command::Recount:
      mode = usage::CountMode::Again;
      break;
    case Command::Help:
    case Command::Version:
      return AnswerProgramInfo(line).value_or(1);
    case Command::Run:
      break;
  }
  run::RunState& state = run::State();
  const bulletin::BulletinSettings bulletinSettings = PrepareRun(state, line);
  // Nothing is written before this: a run in a directory without the board's KORVEL.DAT
  // would start a new history and rewrite the callers' bulletins.
  bulletin::RefuseNewHistory(bulletin::BulletinNamesFor(state.BulletinBase));

  state.LogLineCount = 0;
  state.CallerLogPath = bbs::CallerLogPath(state.MainBbsPath);
  uint64_t callStart = 0;
  bbs::ReadCallerLog(state.CallerLogPath, state.LogLines, state.LogLineCount, callStart);
  usage::CountLatestCall(state, callStart, mode);
  bulletin::WriteBulletins(state.BulletinBase, bulletinSettings);
  run::EndWithSummary(true);
  EndRun();
  return 0;
}

int RunBulletinsOnly(const CommandLine& line) {
  run::RunState& state = run::State();
  const bulletin::BulletinSettings bulletinSettings = PrepareRun(state, line);
  bulletin::WriteBulletins(state.BulletinBase, bulletinSettings);
  run::EndWithSummary(false);
  EndRun();
  return 0;
}

}  // namespace korvel::app
