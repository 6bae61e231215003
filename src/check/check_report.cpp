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

void Add(CheckReport& report, Severity severity, std::string_view topic, std::string_view text) {
  std::string line(SeverityWord(severity));
  line += ' ';
  line += topic;
  line += ": ";
  line += text;
  report.Lines.push_back(std::move(line));
}

void StopRun(CheckReport& report, StopKind kind, std::string_view message, int exitCode) {
  if (report.Stopped) return;
  report.Stopped = true;
  report.Stop = RunStop{kind, std::string(message), exitCode};
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Plural(uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string ResultLine(const CheckReport& report) {
  if (!report.Stopped) return "result: a run would complete and write both bulletins (exit code 0)";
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

int CheckExitCode(const CheckReport& report) { return report.Stopped ? 1 : 0; }

}  // namespace korvel::check
