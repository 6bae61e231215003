/*
 * Tries a host path as the place of a page that a run replaces whole, and reports what stands in
 * the way. The name's state comes first, then its spelling on the host, then free room on the file
 * system. An obstacle stops the run in the report, while a difference in the last part of the name
 * alone only warns, and the room test still follows.
 */
#include "check/check_html_page.h"

#include "bulletin/bulletin_messages.h"
#include "check/check_files.h"
#include "platform/file_probe.h"
#include "platform/host_call_watch.h"

namespace korvel::check {
namespace {

constexpr const char* kTopic = "web page";

// Cuts at the last separator of either kind; a bare name gives an empty string.
std::string DirectoryOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

void CheckHtmlPage(CheckReport& report, const std::string& hostPath) {
  if (hostPath.empty()) return;
  report.WritesHtmlPage = true;
  const FileState state = CheckEntry(report, kTopic, hostPath, RunUse::ReplacedWhole);
  // The probe finds names as DOS names are found, in any case and with backslashes for
  // separators; a run takes the path as written.
  const std::string& found = state.Entry.HostPath;
  if (state.Usable && found != hostPath) {
    // The comparison is exact in case: for "/www/top.htm", a found "/www/Top.htm" only warns, but
    // a found "/WWW/top.htm" stops the run.
    const bool sameDirectory = DirectoryOf(found) == DirectoryOf(hostPath);
    Add(report, sameDirectory ? Severity::Warning : Severity::Error, kTopic,
        "the host holds it as " + Quoted(found) + ", and a run takes the path as written" +
            (sameDirectory ? ": it writes a new file " + Quoted(hostPath) + " beside that one"
                           : ", whose directory is not there under that spelling"));
    if (!sameDirectory) {
      StopRun(report, StopKind::FileScreen, bulletin::kHtmlPageWriteFailed);
      return;
    }
  }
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
