// The check follows a run's steps in their order: the configuration, the two board paths, the
// node record and its display directory, the caller log and its door lines with their menus,
// the door data file, the two bulletins, and the web page where line 9 names one. Every file is
// opened for reading only, shared with every other open, once and without waiting; locks and
// sharing claims of other processes are only looked at. A host call that does not answer within a
// few seconds ends the check with what it has found so far and exit code 1; the calls are made in a
// probe process, so that one left waiting in the host does not keep the check from ending. Several
// nodes are checked one after another in the one probe process, each report written as soon as it
// is made, and then what they share (board_summary.h).
#include "check/board_check.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "bbs/node_record.h"
#include "bulletin/bulletin_messages.h"
#include "bulletin/new_history.h"
#include "bulletin/record_fields.h"
#include "check/board_summary.h"
#include "check/check_bulletin_names.h"
#include "check/check_call.h"
#include "check/check_config.h"
#include "check/check_door_data.h"
#include "check/check_files.h"
#include "check/check_html_page.h"
#include "check/check_report.h"
#include "check/check_trust.h"
#include "platform/dos_error.h"
#include "platform/dos_name.h"
#include "platform/file_probe.h"
#include "platform/host_call_watch.h"
#include "platform/probe_process.h"
#include "platform/standard_output.h"
#include "platform/system_services.h"
#include "run/board_paths.h"
#include "run/board_trust.h"
#include "run/file_exists.h"
#include "share/pstring.h"
#include "share/region_lock.h"
#include "usage/counted_call.h"
#include "usage/door_data_file.h"

namespace korvel::check {
namespace {

constexpr std::size_t kMostConfigBytes = std::size_t{1} << 20;
constexpr uint8_t kConfigOpenMode = platform::kAccessRead | platform::kShareCompatibility;
constexpr uint8_t kNodeOpenMode = platform::kAccessReadWrite | platform::kShareDenyNone;
constexpr uint32_t kHostCallLimitMs = 5000;

// The report that the host call watch prints when a call does not answer.
CheckReport* reportInProgress = nullptr;

// On the watch's thread, while the main thread waits in the call: the findings so far, the
// file that does not answer, and the result line.
void ReportNoAnswer(std::string_view what) {
  const std::size_t tab = what.find('\t');
  std::string topic(what.substr(0, tab));
  const std::string dosName(tab == std::string_view::npos ? "" : what.substr(tab + 1));
  if (topic.empty())
    topic = dosName.substr(
        dosName.find_last_of("\\/:") == std::string::npos ? 0 : dosName.find_last_of("\\/:") + 1);
  if (topic.empty()) topic = "check";
  CheckReport report = reportInProgress != nullptr ? *reportInProgress : CheckReport{};
  Add(report, Severity::Error, topic,
      (dosName.empty() ? std::string("the file") : Quoted(dosName)) +
          " does not answer: a call of the host on it took longer than " +
          std::to_string(kHostCallLimitMs / 1000) + " seconds, and the check stops here");
  report.Lines.push_back("result: a run would wait for " +
                         (dosName.empty() ? std::string("it") : Quoted(dosName)) +
                         " as long as it does not answer; the check cannot tell more (exit "
                         "code 1); the check's own exit code 1");
  for (const std::string& line : report.Lines) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}

// The host path of a directory, every link followed; empty when it leads nowhere.
std::string Resolved(std::string_view topic, const std::string& dir) {
  platform::WatchedHostCall watch(std::string(topic) + "\t" + dir);
  return platform::ResolvedDirectory(dir.empty() ? "\\" : dir);
}

// A file's host path with its directory's links followed, for telling two spellings of one
// file apart from two files; empty when the directory leads nowhere.
std::string ResolvedFile(std::string_view topic, const std::string& dir,
                         const std::string& dosName) {
  const std::string directory = Resolved(topic, dir);
  if (directory.empty()) return directory;
  const std::string host = platform::HostPath(dosName);
  const std::size_t cut = host.find_last_of("\\/");
  const char separator = directory.find('\\') != std::string::npos ? '\\' : '/';
  return directory + (directory.back() == separator ? "" : std::string(1, separator)) +
         host.substr(cut == std::string::npos ? 0 : cut + 1);
}

// The directories of the board, every link followed, for telling where a link leads; and the
// node's own for the board's summary.
void NoteBoardDirectories(CheckReport& report, const CheckedSettings& settings, NodeFacts& facts) {
  std::vector<std::string> resolved;
  for (const std::string& dir : {settings.MainBbsPath, settings.NodePath, std::string(".")})
    resolved.push_back(Resolved("config", dir));
  facts.NodePath = settings.NodePath;
  facts.NodeDirectory = resolved[1];
  facts.MenuDirectory = Resolved("config", Truncated(settings.NodePath + "\\NWORK"));
  facts.DoorData = ResolvedFile("KORVEL.DAT", ".", usage::kDoorDataFileName);
  for (std::string& dir : resolved)
    if (!dir.empty()) report.BoardDirectories.push_back(std::move(dir));
}

// A run that adds a record at the end of KORVEL.DAT needs a block for it; updates in place
// need none.
void CheckRoomForRecords(CheckReport& report, const DoorDataState& doorData) {
  bool appends = false;
  for (const auto& [record, change] : doorData.Changes) appends = appends || change.Added;
  if (!appends) return;
  bool noRoom = false;
  {
    platform::WatchedHostCall watch("KORVEL.DAT\tKORVEL.DAT");
    noRoom = platform::NoRoomFor(usage::kDoorDataFileName, false);
  }
  if (!noRoom) return;
  Add(report, Severity::Error, "KORVEL.DAT",
      "the file system that holds it has no free block left for this user: a run's write of "
      "a new record at the end fails");
  StopRun(report, StopKind::FileScreen, usage::kDoorDataWriteFailed);
}

// The configuration file as the run reads it: found by the search for a plain file, then
// opened for reading as an ordinary text file. False when the run would end there.
bool ReadConfig(CheckReport& report, const std::string& fileName, std::string& bytes) {
  const FileState state = CheckEntry(report, "config", fileName, RunUse::Found);
  if (!state.Usable) {
    StopRun(report, StopKind::UsageScreen, "");
    return false;
  }
  platform::DosHandle handle = platform::kNoHandle;
  uint16_t code = platform::kDosOk;
  {
    platform::WatchedHostCall watch("config\t" + fileName);
    code = platform::DosOpen(fileName, kConfigOpenMode, false, handle);
    if (code == platform::kDosOk) {
      code = ReadForCheck(handle, kMostConfigBytes, bytes);
      platform::DosClose(handle);
    }
  }
  if (code != platform::kDosOk) {
    Add(report, Severity::Error, "config", "cannot be read: " + DosCodeText(code));
    StopRun(report, StopKind::RuntimeError, "Runtime error " + std::to_string(code), code);
    return false;
  }
  return true;
}

// The run's own test of the board directories, each system file looked at and its message
// the run's.
void CheckBoardPaths(CheckReport& report, const CheckedSettings& settings) {
  for (const run::BoardPathTest& test :
       run::BoardPathTests(settings.MainBbsPath, settings.NodePath))
    if (!CheckEntry(report, test.Topic, test.SystemFile, RunUse::Found).Usable)
      StopRun(report, StopKind::ConfigScreen, test.Message);
}

// NODE.DAT and the display directory its word chooses; false when it is not known.
bool CheckNodeRecord(CheckReport& report, const CheckedSettings& settings,
                     std::string& displayDir) {
  const std::string name = bbs::NodeRecordPath(settings.NodePath);
  const std::string openFailed(bbs::kNodeOpenFailed);
  const FileState state = CheckEntry(report, "NODE.DAT", name, RunUse::ReadWrite);
  if (state.Entry.Kind == platform::EntryKind::PlainFile)
    CheckSharing(report, "NODE.DAT", name, kNodeOpenMode, false, "shows " + Quoted(openFailed));
  if (!state.Usable) StopRun(report, StopKind::FileScreen, openFailed);

  platform::DosHandle handle = platform::kNoHandle;
  const uint16_t code = state.Entry.Kind == platform::EntryKind::PlainFile
                            ? OpenForCheck(name, handle)
                            : platform::kAccessDenied;
  if (code != platform::kDosOk) {
    if (state.Entry.Kind == platform::EntryKind::PlainFile)
      Add(report, Severity::Error, "NODE.DAT",
          "cannot be opened for reading: " + DosCodeText(code));
    Add(report, Severity::Error, "DISPLAY",
        "not known: the node record chooses it, and it cannot be read");
    return false;
  }
  CheckRegion(report, "NODE.DAT", handle, 0, bbs::kNodeRecordSize, true,
              "shows " + Quoted(bbs::kNodeReadFailed));
  {
    platform::WatchedHostCall watch("");
    platform::DosClose(handle);
  }
  std::string record;
  const uint16_t read = ReadFileForCheck(name, 0, bbs::kNodeRecordSize, record);
  if (read == platform::kLockViolation) {
    // Where locks keep others from reading, the record is not to be had while it is held.
    Add(report, Severity::Warning, "DISPLAY",
        "not known: the node record chooses it, and it cannot be read while another process "
        "holds it locked (a run waits for it up to a minute)");
    return false;
  }
  uint16_t flag = 0;
  if (read != platform::kDosOk || record.size() < bbs::kNodeRecordSize) {
    Add(report, Severity::Warning, "NODE.DAT",
        "the node record cannot be read whole (" +
            (read != platform::kDosOk ? DosCodeText(read)
                                      : Plural(record.size(), "byte", "bytes")) +
            "): a run takes its display word as 0");
  } else {
    flag = bbs::NodeDisplayFlag(reinterpret_cast<const uint8_t*>(record.data()));
  }
  displayDir = bbs::DisplayDirFor(settings.MainBbsPath, settings.NodePath, flag);
  Add(report, Severity::Ok, "NODE.DAT",
      "display word (offset 117) " + std::to_string(flag) + ": the bulletins go to " +
          (flag == 0 ? "MainBbsPath's" : "NodePath's") + " DISPLAY directory " +
          Quoted(displayDir));
  return true;
}

void CheckBulletin(CheckReport& report, const std::string& name, std::string_view kind,
                   const bulletin::BulletinMessages& messages, bool noRoom) {
  const std::string topic = name.substr(
      name.find_last_of("\\/:") == std::string::npos ? 0 : name.find_last_of("\\/:") + 1);
  const std::string createFailed = messages.CreateFailed;
  const std::string lockFailed = messages.LockFailed;
  const FileState state =
      CheckEntry(report, topic.empty() ? std::string(kind) : topic, name, RunUse::CreateOrCut);
  if (!state.Usable) StopRun(report, StopKind::FileScreen, createFailed);
  if (noRoom && state.Usable) {
    const bool freesBlocks =
        state.Entry.Kind == platform::EntryKind::PlainFile && state.Entry.Size > 0;
    Add(report, freesBlocks ? Severity::Warning : Severity::Error, topic,
        std::string("the file system of the display directory has no free block left for this "
                    "user: ") +
            (freesBlocks ? "a run writes it in the blocks that cutting it frees, and no more"
                         : "a run's writes of it fail"));
    if (!freesBlocks) StopRun(report, StopKind::FileScreen, messages.WriteFailed);
  }
  if (state.Entry.Kind != platform::EntryKind::PlainFile) return;
  CheckSharing(report, topic, name, 0, true, "shows " + Quoted(createFailed));
  platform::DosHandle handle = platform::kNoHandle;
  if (OpenForCheck(name, handle) != platform::kDosOk) return;
  CheckRegion(report, topic, handle, 0, share::WholeFileLockLength, true,
              "shows " + Quoted(lockFailed));
  platform::WatchedHostCall watch("");
  platform::DosClose(handle);
}

bool NoRoomForBulletins(const std::string& displayDir) {
  platform::WatchedHostCall watch("DISPLAY\t" + displayDir);
  return platform::NoRoomFor(displayDir, true);
}

// No KORVEL.DAT here while a bulletin lists doors: most likely a run in the wrong directory,
// which a run refuses before it writes anything, by the same rule. A board's first run (no
// bulletin yet, or none that lists a door) is no mistake.
void CheckNewHistory(CheckReport& report, const DoorDataState& doorData,
                     const bulletin::BulletinNames& names) {
  constexpr std::size_t kLook = std::size_t{1} << 20;  // more pages than any board shows
  const auto read = [](const std::string& name) -> std::optional<std::string> {
    platform::EntryKind kind = platform::EntryKind::Missing;
    {
      platform::WatchedHostCall watch("KORVEL.DAT\t" + name);
      kind = platform::ProbeEntry(name).Kind;
    }
    if (kind != platform::EntryKind::PlainFile) return std::nullopt;
    std::string bytes;
    if (ReadFileForCheck(name, 0, kLook, bytes) != platform::kDosOk) return std::nullopt;
    return bytes;
  };
  const std::optional<bulletin::ListedHistory> listed =
      bulletin::HistoryWithoutDoorData(names, read);
  if (!listed) return;
  Add(report, Severity::Error, "KORVEL.DAT",
      "not in the current directory " + Quoted(doorData.Directory) + ", while the bulletin " +
          Quoted(listed->Bulletin) + " lists " + Plural(listed->Doors, "door", "doors") +
          ": a run here refuses before it writes anything, as it would start a new door data "
          "file and rewrite the bulletins with this call's doors alone; run korvel in the "
          "directory that holds the board's KORVEL.DAT (to start afresh, remove the bulletins "
          "too)");
  StopRun(report, StopKind::FileScreen, bulletin::kNewHistoryRefused);
}

void CheckBoard(CheckReport& report, const std::string& configName, NodeFacts& facts) {
  const platform::DosDate today = platform::GetDate();
  Add(report, Severity::Ok, "check",
      "configuration file " + Quoted(configName) + ", current directory " +
          Quoted(platform::CurrentDirectory()) + ", today " +
          bulletin::DateText(today.Month, today.Day, today.Year));
  CheckTrust(report, run::ConfigNames(configName), configName);
  std::string bytes;
  if (!ReadConfig(report, configName, bytes)) return;
  const CheckedSettings settings = CheckConfigLines(SplitConfigLines(bytes), report);
  CheckTrust(report, run::RecordNames(usage::kDoorDataFileName, settings.NodePath), configName);
  CheckTrust(report, {usage::CountedCallName(configName), usage::CountedCallTempName(configName)},
             configName);
  NoteBoardDirectories(report, settings, facts);

  CheckBoardPaths(report, settings);
  std::string displayDir;
  const bool displayKnown = CheckNodeRecord(report, settings, displayDir);
  if (displayKnown) {
    CheckTrust(report, run::BulletinNames(Truncated(displayDir + settings.BulletinName)),
               configName);
    if (!settings.HtmlPagePath.empty()) CheckTrust(report, {settings.HtmlPagePath}, configName);
    CheckEntry(report, "DISPLAY", displayDir, RunUse::WriteIn);
  }
  const std::string base = Truncated(displayDir + settings.BulletinName);
  const bulletin::BulletinNames bulletins =
      displayKnown ? CheckBulletinNames(report, base) : bulletin::BulletinNames{};
  if (displayKnown)
    for (const std::string& name : {bulletins.Ascii, bulletins.Ansi})
      facts.Bulletins.push_back(ResolvedFile("DISPLAY", displayDir, name));

  DoorDataState doorData = CheckDoorDataFile(report);
  if (displayKnown && !doorData.Exists) CheckNewHistory(report, doorData, bulletins);
  CheckCall(report, settings, configName,
            [&](const CountedUse& use) { CheckRecording(report, doorData, use); });
  facts.CallerLog = ResolvedFile("CALLERS.LOG", Truncated(settings.MainBbsPath + "\\MWORK"),
                                 Truncated(settings.MainBbsPath + "\\MWORK\\CALLERS.LOG"));
  for (const std::string& path : report.CallNodePaths)
    facts.CallNodeDirectories.push_back(Resolved("board", path));
  CheckRoomForRecords(report, doorData);
  CheckDoorDataPlan(report, doorData);

  if (!displayKnown) {
    CheckBulletinAgeing(report, doorData, settings);
    return;
  }
  const bool noRoom = NoRoomForBulletins(displayDir);
  CheckBulletin(report, bulletins.Ascii, "ASCII", bulletin::kAsciiMessages, noRoom);
  // The ASCII pass ages and purges the records.
  CheckBulletinAgeing(report, doorData, settings);
  CheckBulletin(report, bulletins.Ansi, "ANSI", bulletin::kAnsiMessages, noRoom);
  // The web page, written after both bulletins.
  if (!settings.HtmlPagePath.empty()) {
    CheckHtmlPage(report, settings.HtmlPagePath);
    facts.HtmlPage = settings.HtmlPagePath;
  }
}

// Writes one line of the check's own (a node's header) to standard output.
bool WriteLine(const std::string& line) {
  return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
         std::fputc('\n', stdout) != EOF;
}

// One node's check and report; gives its exit code, 1 when the report did not all reach
// standard output.
int CheckNode(const std::string& configName, NodeFacts& facts,
              const std::vector<std::string>& nodePathsBeside = {}) {
  CheckReport report;
  report.NodePathsCheckedBeside = nodePathsBeside;
  reportInProgress = &report;
  facts.ConfigName = configName;
  CheckBoard(report, configName, facts);
  const bool written = WriteReport(report, stdout) && platform::StandardOutputWasOpen();
  reportInProgress = nullptr;
  return written ? CheckExitCode(report) : 1;
}

// Whether the name is that of the door data file of the current directory, which a
// `korvel --check KORVEL.*` of the run directory names beside the nodes' configuration files.
bool IsDoorDataFile(const std::string& name) {
  platform::WatchedHostCall watch("KORVEL.DAT\t" + name);
  return platform::HostPath(name) == platform::HostPath(usage::kDoorDataFileName);
}

// Every node in the order given, each under a header line, then what they share. The door
// data file among the names is passed over, and said so.
int CheckNodes(const std::vector<std::string>& givenNames) {
  std::vector<std::string> configNames;
  std::vector<std::string> passedOver;
  for (const std::string& name : givenNames)
    (IsDoorDataFile(name) ? passedOver : configNames).push_back(name);
  if (configNames.empty()) {
    configNames = givenNames;
    passedOver.clear();
  }
  // Each node's NodePath, read before any report, so that each node's check knows the others.
  std::vector<std::string> nodePaths(configNames.size());
  for (std::size_t i = 0; i < configNames.size(); ++i) {
    CheckReport unsaid;
    std::string bytes;
    if (ReadConfig(unsaid, configNames[i], bytes))
      nodePaths[i] = CheckConfigLines(SplitConfigLines(bytes), unsaid).NodePath;
  }
  std::vector<NodeFacts> nodes(configNames.size());
  int exitCode = 0;
  bool written = true;
  for (std::size_t i = 0; i < configNames.size(); ++i) {
    written = WriteLine("=== node " + std::to_string(i + 1) + " of " +
                        std::to_string(configNames.size()) + ": configuration file " +
                        Quoted(configNames[i])) &&
              written;
    std::vector<std::string> beside;
    for (std::size_t j = 0; j < nodePaths.size(); ++j)
      if (j != i && !nodePaths[j].empty() && nodePaths[j] != nodePaths[i])
        beside.push_back(nodePaths[j]);
    nodes[i].ExitCode = CheckNode(configNames[i], nodes[i], beside);
    exitCode = WorseExitCode(exitCode, nodes[i].ExitCode);
  }
  CheckReport board;
  for (const std::string& name : passedOver)
    Add(board, Severity::Note, "board",
        Quoted(name) +
            " is the door data file of the current directory, not a node's "
            "configuration file: it is not checked as one");
  const CheckReport shared = BoardSummary(nodes);
  board.Lines.insert(board.Lines.end(), shared.Lines.begin(), shared.Lines.end());
  board.Warnings += shared.Warnings;
  if (board.Warnings > 0) exitCode = WorseExitCode(exitCode, 2);
  written = WriteLine("=== the board: " + Plural(nodes.size(), "node", "nodes")) && written;
  for (const std::string& line : board.Lines) written = WriteLine(line) && written;
  written = WriteLine(BoardResultLine(nodes, exitCode)) && written;
  written = std::fflush(stdout) == 0 && written && platform::StandardOutputWasOpen();
  return written ? exitCode : 1;
}

}  // namespace

int RunBoardCheck(const std::vector<std::string>& configFiles) {
  if (configFiles.empty()) {
    std::fputs("usage: korvel --check <ConfigFile>...\n", stdout);
    return 1;
  }
  std::vector<std::string> configNames;
  for (const std::string& name : configFiles) configNames.push_back(Truncated(name));
  // A call that waits for a mount that never answers can hold the process that makes it for
  // ever: the calls are made in a process of their own, which this one only waits for.
  return platform::RunInProbeProcess([&configNames] {
    platform::StartHostCallWatch(kHostCallLimitMs, ReportNoAnswer);
    if (configNames.size() == 1) {
      NodeFacts facts;
      return CheckNode(configNames.front(), facts);
    }
    return CheckNodes(configNames);
  });
}

}  // namespace korvel::check
