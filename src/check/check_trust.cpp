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

bool CheckTrust(CheckReport& report, const std::vector<std::string>& dosNames,
                std::string_view configName) {
  run::TrustFinding finding;
  {
    platform::WatchedHostCall watch("\t" + (dosNames.empty() ? std::string() : dosNames.front()));
    finding = run::FirstNameOthersMayChange(dosNames);
  }
  if (finding.DosName.empty()) return false;
  const std::string config(configName);
  const char* const runArguments[] = {"korvel", config.c_str()};
  const std::string command = run::CommandLineOf(2, runArguments);
  Add(report, Severity::Error, TopicOf(finding.DosName, configName),
      "the way to " + Quoted(finding.DosName) + " holds " + Quoted(finding.Trust.HostPath) + ", " +
          platform::TrustFaultReason(finding.Trust) +
          ": a run as root takes no board that another user can change, and ends here; " +
          platform::RunAsBoardUserAdvice(finding.Trust, command) + "; the check stops here");
  StopRun(report, StopKind::FileScreen, run::kBoardTrustMessage);
  return true;
}

}  // namespace korvel::check
