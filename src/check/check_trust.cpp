#include "check/check_trust.h"

#include "platform/host_call_watch.h"
#include "run/board_trust.h"

namespace korvel::check {
namespace {

std::string TopicOf(std::string_view dosName, std::string_view configName) {
  if (dosName == configName) return "config";
  const std::size_t cut = dosName.find_last_of("\\/:");
  return std::string(dosName.substr(cut == std::string_view::npos ? 0 : cut + 1));
}

}  // namespace

void CheckTrust(CheckReport& report, const std::vector<std::string>& dosNames,
                std::string_view configName) {
  // One name at a time, each under the watch with its own topic: a file system that stops
  // answering on the way to one of them is named as that one.
  run::TrustFinding finding;
  for (const std::string& name : dosNames) {
    platform::WatchedHostCall watch(TopicOf(name, configName) + "\t" + name);
    finding = run::FirstNameOthersMayChange({name});
    if (!finding.DosName.empty()) break;
  }
  if (finding.DosName.empty()) return;
  // The way to a later file may pass the same entry: it is named once.
  const std::string named = "holds " + Quoted(finding.Trust.HostPath) + ",";
  for (const std::string& line : report.Lines)
    if (line.find(named) != std::string::npos) return;
  const std::string config(configName);
  const char* const runArguments[] = {"korvel", config.c_str()};
  const std::string command = run::CommandLineOf(2, runArguments);
  Add(report, Severity::Error, TopicOf(finding.DosName, configName),
      "the way to " + Quoted(finding.DosName) + " " + named + " " +
          platform::TrustFaultReason(finding.Trust) +
          ": a run as root takes no board that another user can change, and ends here; " +
          platform::RunAsBoardUserAdvice(finding.Trust, command));
  StopRun(report, StopKind::FileScreen, run::kBoardTrustMessage);
}

}  // namespace korvel::check
