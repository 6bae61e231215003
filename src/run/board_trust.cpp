/*
 * Judges, for a run as root, whether another user could change one of the board's files, and turns
 * the first finding into a refusal. The name lists go through FirstNameOthersMayChange, which
 * stops at the first fault; EndIfOthersMayChange notes the reason with a command to run instead,
 * then shows the error screen. The directories already judged travel in the caller's TrustedWays,
 * so successive calls can share them.
 */
#include "run/board_trust.h"

#include "platform/file_failure.h"
#include "run/console_screens.h"
#include "share/pstring.h"

namespace korvel::run {
namespace {

// A word of a command line as a shell takes it: quoted when it holds anything but letters,
// digits and the punctuation of file names.
std::string ShellWord(std::string_view word) {
  // An empty word counts as not plain and comes out as '', since a shell would otherwise drop the
  // argument.
  bool plain = !word.empty();
  for (const char c : word) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '/' || c == '_' || c == '-' || c == '+' || c == ',' ||
                      c == ':' || c == '=' || c == '@' || c == '%';
    plain = plain && safe;
  }
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) {
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

}  // namespace

TrustFinding FirstNameOthersMayChange(const std::vector<std::string>& dosNames) {
  platform::TrustedWays known;
  return FirstNameOthersMayChange(dosNames, known);
}

TrustFinding FirstNameOthersMayChange(const std::vector<std::string>& dosNames,
                                      platform::TrustedWays& known) {
  if (!platform::RunsAsRoot()) return {};
  for (const std::string& name : dosNames) {
    platform::PathTrust trust = platform::FirstEntryOthersMayChange(name, known);
    if (trust.Fault != platform::TrustFault::None) return {name, std::move(trust)};
  }
  return {};
}

std::vector<std::string> ConfigNames(std::string_view configFileName) {
  return {std::string(configFileName)};
}

std::vector<std::string> RecordNames(std::string_view doorDataFileName, std::string_view nodePath) {
  return {std::string(doorDataFileName), Truncated(std::string(nodePath) + "\\NODE.DAT")};
}

std::vector<std::string> BulletinNames(std::string_view bulletinBase) {
  return {Truncated(std::string(bulletinBase) + ".BBS"),
          Truncated(std::string(bulletinBase) + ".ANS")};
}

std::string TrustRefusal(const TrustFinding& finding, std::string_view command) {
  return platform::TrustFaultReason(finding.Trust) + "; " +
         platform::RunAsBoardUserAdvice(finding.Trust, command);
}

std::string CommandLineOf(int argc, const char* const* argv) {
  std::string line = "korvel";
  for (int i = 1; i < argc; ++i)
    if (argv[i] != nullptr) line += " " + ShellWord(argv[i]);
  return line;
}

void EndIfOthersMayChange(const std::vector<std::string>& dosNames, std::string_view command,
                          platform::TrustedWays& known) {
  const TrustFinding finding = FirstNameOthersMayChange(dosNames, known);
  // An empty name is the finding's mark for no fault, also for a run that is not root's.
  if (finding.DosName.empty()) return;
  // Noted before the screen is shown, because the screen ends the run.
  platform::NoteFileFailure(finding.Trust.HostPath, TrustRefusal(finding, command), true);
  ShowFileError(kBoardTrustMessage);
}

}  // namespace korvel::run
