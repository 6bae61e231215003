// The board check's report: one plain-text line per finding, and the first thing in the order
// of a run that would end it early, which decides the check's exit code.
//
// A line reads "<severity> <topic>: <text>", the severity one of "ok", "note", "warning" and
// "error"; the last line reads "result: ..." and says how a run would end and the check's
// own exit code.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace korvel::check {

enum class Severity : uint8_t { Ok, Note, Warning, Error };

// How a run would end early.
enum class StopKind : uint8_t {
  UsageScreen,
  RuntimeError,   // the I/O error report of a checked read; its number is the exit code
  ConfigScreen,   // the configuration error screen
  FileScreen,     // the file error screen
  CallerLogLine,  // the caller log reader's plain line, no bulletins
};

struct RunStop {
  StopKind Kind;
  std::string Message;  // the text the run shows
  int ExitCode;         // the run's own exit code
};

struct CheckReport {
  std::vector<std::string> Lines;
  bool Stopped = false;
  RunStop Stop{};
  // Warning lines: a run would complete, but very likely not as the sysop meant.
  uint32_t Warnings = 0;
  // The host paths of the board's directories (MainBbsPath, NodePath, the current directory),
  // every link followed: a link whose target lies outside them leaves the board.
  std::vector<std::string> BoardDirectories;
  // The node directories as the latest call's batch-file doors spell them, which tell the
  // node the call was on.
  std::vector<std::string> CallNodePaths;
  // The NodePaths of the other nodes checked at once: a call on one of them is that node's
  // to count, not a configuration used for the wrong node.
  std::vector<std::string> NodePathsCheckedBeside;
  // Configuration line 9 names a web page, which a run writes after the bulletins.
  bool WritesHtmlPage = false;
  // Every line added, so that one said again (a menu looked at by two lookups) is not
  // written twice.
  std::unordered_set<std::string> Said;
};

// Adds the line, unless the report holds the same line already.
void Add(CheckReport& report, Severity severity, std::string_view topic, std::string_view text);
// Notes that a run would end here; only the first such end in the order of the run counts.
void StopRun(CheckReport& report, StopKind kind, std::string_view message, int exitCode = 1);

// A text of the board or the host in double quotes. The report is CP437 text, as the board's
// files are: printable bytes stay as they are (0x20-0x7E and 0xA0-0xFF); control bytes
// (0x00-0x1F but tab, 0x7F) and 0x80-0x9F, which are letters in CP437 but C1 controls (0x9B a
// CSI) to a terminal that reads UTF-8 or Latin-1, show as \xNN, and so does a backslash
// that would read as the start of one, so no text of another's can move or clear a screen.
std::string Quoted(std::string_view text);
// The same without the quotes (a line's topic, which may be a name from the board).
std::string Escaped(std::string_view text);
std::string Plural(uint64_t count, std::string_view one, std::string_view many);

// Writes the report's lines and its result line to `out`; false when they did not all reach
// it (a full disk, a closed output).
bool WriteReport(const CheckReport& report, std::FILE* out);

// The closing "result:" line: how a run would end, with the run's exit code, and the check's
// own exit code, which a warning makes 2 where the run's is 0.
std::string ResultLine(const CheckReport& report);
// The part of it that says how a run would end: "result: a run would ... (exit code 0)".
std::string RunOutcome(const CheckReport& report);
// The check's exit code: 0 when a run would complete and nothing is warned of, 2 when a run
// would complete but the check warns, 1 when a run would end on an error screen or early.
int CheckExitCode(const CheckReport& report);

}  // namespace korvel::check
