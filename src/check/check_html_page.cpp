#include "check/check_html_page.h"

#include "bulletin/bulletin_messages.h"
#include "check/check_files.h"
#include "platform/file_probe.h"
#include "platform/host_call_watch.h"

namespace korvel::check {
namespace {

constexpr const char* kTopic = "web page";

}  // namespace

void CheckHtmlPage(CheckReport& report, const std::string& hostPath) {
  if (hostPath.empty()) return;
  report.WritesHtmlPage = true;
  const FileState state = CheckEntry(report, kTopic, hostPath, RunUse::ReplacedWhole);
  if (!state.Usable) {
    StopRun(report, StopKind::FileScreen, bulletin::kHtmlPageWriteFailed);
    return;
  }
  bool noRoom = false;
  {
    platform::WatchedHostCall watch(std::string(kTopic) + "\t" + hostPath);
    noRoom = platform::NoRoomFor(hostPath, false);
  }
  if (!noRoom) return;
  Add(report, Severity::Error, kTopic,
      "the file system of its directory has no free block left for this user: a run's write "
      "of the page fails, and the old page stays");
  StopRun(report, StopKind::FileScreen, bulletin::kHtmlPageWriteFailed);
}

}  // namespace korvel::check
