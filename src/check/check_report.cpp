/*
 * Collects the findings of the checks and turns them into the printed report, its result line and
 * the exit code. Add stores finished lines and counts warnings, while StopRun records separately
 * how a run would end. RunOutcome and CheckExitCode read only that stop and the other totals, not
 * the lines, so an error finding changes the result only when its finder also calls StopRun.
 */
#include "check/check_report.h"

#include <cstdio>

namespace korvel::check {
namespace {

std::string_view SeverityWord(Severity severity) {
  switch (severity) {
    case Severity::Ok:
      return "ok";
    case Severity::Note:
      return "note";
    case Severity::Warning:
      return "warning";
    case Severity::Error:
      break;
  }
  return "error";
}

}  // namespace

// A line already said is dropped before the count, so a repeated warning counts once. The topic is
// escaped here but the text is not: callers pass names in it through Quoted.
void Add(CheckReport& report, Severity severity, std::string_view topic, std::string_view text) {
  std::string line(SeverityWord(severity));
  line += ' ';
  line += Escaped(topic);
  line += ": ";
  line += text;
  if (!report.Said.insert(line).second) return;
  report.Lines.push_back(std::move(line));
  if (severity == Severity::Warning) ++report.Warnings;
}

void StopRun(CheckReport& report, StopKind kind, std::string_view message, int exitCode) {
  // The first stop stays, so checks must run in the order in which a run would meet the trouble.
  if (report.Stopped) return;
  report.Stopped = true;
  report.Stop = RunStop{kind, std::string(message), exitCode};
}

std::string Quoted(std::string_view text) { return "\"" + Escaped(text) + "\""; }

std::string Escaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    const bool control = (byte < 0x20 && byte != '\t') || (byte >= 0x7F && byte <= 0x9F);
    // A backslash before an "x" is escaped too, so that text which merely looks like an escape can
    // be told from a real one: \x41 in a name comes out as \x5Cx41. Other backslashes, as in
    // C:\BBS, stay readable.
    const bool startsEscape = byte == '\\' && i + 1 < text.size() && text[i + 1] == 'x';
    if (control || startsEscape) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Plural(uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

bool WriteReport(const CheckReport& report, std::FILE* out) {
  bool written = true;
  auto put = [&](const std::string& line) {
    // After one failed write nothing more is put out.
    written = written && std::fwrite(line.data(), 1, line.size(), out) == line.size() &&
              std::fputc('\n', out) != EOF;
  };
  for (const std::string& line : report.Lines) put(line);
  put(ResultLine(report));
  // The flush stands first so that it runs in any case; an error in buffered output may show only
  // there.
  return std::fflush(out) == 0 && written && std::ferror(out) == 0;
}

std::string ResultLine(const CheckReport& report) {
  return RunOutcome(report) + "; the check's own exit code " +
         std::to_string(CheckExitCode(report));
}

std::string RunOutcome(const CheckReport& report) {
  if (!report.Stopped) {
    std::string line = "result: a run would complete and write both bulletins";
    if (report.WritesHtmlPage) line += " and the web page";
    if (report.Warnings > 0)
      line += ", though " + Plural(report.Warnings, "warning above says", "warnings above say") +
              " where it very likely does not do what was meant";
    return line + " (exit code 0)";
  }
  const RunStop& stop = report.Stop;
  const std::string code = std::to_string(stop.ExitCode);
  switch (stop.Kind) {
    case StopKind::UsageScreen:
      return "result: a run would show the usage screen (exit code 1)";
    case StopKind::RuntimeError:
      return "result: a run would end with \"" + stop.Message + "\" (exit code " + code + ")";
    case StopKind::ConfigScreen:
      return "result: a run would show the configuration error screen with " +
             Quoted(stop.Message) + " (exit code 1)";
    case StopKind::FileScreen:
      return "result: a run would show the file error screen with " + Quoted(stop.Message) +
             " (exit code 1)";
    case StopKind::CallerLogLine:
      break;
  }
  return "result: a run would end early with the line " + Quoted(stop.Message) +
         " and write no bulletin (exit code " + code + ")";
}

// A stop outranks warnings: stopped with 3 warnings gives 1, the same warnings without a stop give
// 2.
int CheckExitCode(const CheckReport& report) {
  if (report.Stopped) return 1;
  return report.Warnings > 0 ? 2 : 0;
}

}  // namespace korvel::check
