#include "check/check_config.h"

#include <optional>

#include "run/config_control_bytes.h"
#include "run/config_file.h"

namespace korvel::check {
namespace {

std::string LineTopic(int number) { return "config line " + std::to_string(number); }

// Whether StrToInt's 0 for the text is the number 0 written out, not text that is no number.
bool IsZeroText(std::string_view text) {
  // Skips leading spaces, one sign and one $, then wants nothing but zeros: "-$00" is a zero,
  // while "-" alone has no digit and "0 " fails at its trailing space.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i < text.size() && text[i] == '$') ++i;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] != '0') return false;
  return true;
}

// Why a text that StrToInt reads as 0 is no number, in a few words.
std::string WhyNoNumber(std::string_view text) {
  // The empty text must be dealt with first, since back() and front() need at least one character.
  // Of several causes only the first found is named: a tab in front and a space at the end gives
  // the space.
  if (text.empty()) return "empty";
  if (text.back() == ' ') return Quoted(text) + " is not a number (it ends with a space)";
  if (text.front() == '\t') return Quoted(text) + " is not a number (it starts with a tab)";
  return Quoted(text) + " is not a number";
}

void CheckPath(CheckReport& report, int number, std::string_view name, const std::string& path,
               std::string_view holds) {
  const std::string topic = LineTopic(number);
  if (path.empty()) {
    Add(report, Severity::Warning, topic,
        "empty: " + std::string(name) +
            " is the root directory of the current drive (a run "
            "looks for " +
            std::string(holds) + " there)");
    // An empty path has no first or last character for the tests below to look at.
    return;
  }
  Add(report, Severity::Ok, topic,
      Quoted(path) + " = " + std::string(name) +
          ", the directory "
          "that holds " +
          std::string(holds));
  // A forward slash at the end sets this off too. The warning comes on top of the Ok line, so one
  // path can get up to three findings.
  if (path.back() == '\\' || path.back() == '/')
    Add(report, Severity::Warning, topic,
        "ends with a backslash: the file names joined to it get two in a row");
  if (path.front() == ' ' || path.back() == ' ')
    Add(report, Severity::Warning, topic, "leading or trailing spaces are part of the path");
}

// Reports a day count and returns what the run's decoder makes of it. `value` is the full number
// and `days` the byte a run uses; comparing the two tells a default from a number cut to fit.
uint8_t CheckDays(CheckReport& report, int number, std::string_view name, const std::string& text,
                  uint8_t (*decode)(std::string_view), uint8_t fallback, std::string_view meaning) {
  const std::string topic = LineTopic(number);
  const int32_t value = run::StrToInt(text);
  const uint8_t days = decode(text);
  const std::string decoded = std::string(name) + " " + std::to_string(days) + ": " +
                              std::string(meaning) + " " + std::to_string(days) + " days";
  // StrToInt gives 0 for text that is no number as well as for a written 0, so the text itself has
  // to tell them apart. An empty line is only a note, as leaving it out is a usual way to ask for
  // the default.
  if (value == 0 && !IsZeroText(text)) {
    Add(report, text.empty() ? Severity::Note : Severity::Warning, topic,
        WhyNoNumber(text) + ": the default applies, " + decoded);
  } else if (value == 0) {
    // A written 0 asks for the default, so it is reported as Ok.
    Add(report, Severity::Ok, topic, Quoted(text) + ": the default applies, " + decoded);
  } else if (days == fallback && (value & 0xFF) == 0) {
    // A multiple of 256 such as 512 has a low byte of 0 and so gets the default. The low byte must
    // be tested as well: with a default of 30, both 30 and 286 decode to 30 without the default
    // being applied.
    Add(report, Severity::Warning, topic,
        Quoted(text) + " is out of range (1 to 255, 0 for the default): the default applies, " +
            decoded);
  } else if (value < 1 || value > 255) {
    // Here the low byte is not 0 and is used as it is: 300 becomes 300 - 256 = 44 days.
    Add(report, Severity::Warning, topic,
        Quoted(text) + " is out of range (1 to 255): taken modulo 256, " + decoded);
  } else {
    Add(report, Severity::Ok, topic, Quoted(text) + " = " + decoded);
  }
  return days;
}

// Unlike the day counts, the level has no default: text that is no number stands as level 0, which
// shuts out doors of a higher menu level.
int16_t CheckSecurityLevel(CheckReport& report, const std::string& text) {
  const std::string topic = LineTopic(6);
  const int32_t value = run::StrToInt(text);
  const int16_t level = run::DecodeSecurityLevel(text);
  const std::string decoded = "SecurityLevel " + std::to_string(level) +
                              ": doors of a menu level up to " + std::to_string(level) + " count";
  if (value == 0 && !IsZeroText(text)) {
    Add(report, Severity::Warning, topic,
        WhyNoNumber(text) +
            ": read as 0, SecurityLevel 0: only doors of a menu level of 0 or "
            "below count");
  } else if (value != level) {
    // The values differ only when the number does not fit 16 bits: 70000 becomes 70000 - 65536 =
    // 4464. Tested before the low-level case, so that 65536, which becomes 0, is reported as out
    // of range.
    Add(report, Severity::Warning, topic,
        Quoted(text) + " is outside -32768 to 32767: taken modulo 65536, " + decoded);
  } else if (level <= 0) {
    Add(report, Severity::Warning, topic,
        Quoted(text) + " = " + decoded + " (hardly any door is offered at such a level)");
  } else {
    Add(report, Severity::Ok, topic, Quoted(text) + " = " + decoded);
  }
  return level;
}

// A control byte in a line: a run refuses the configuration at the first line that holds
// one, but line 2, which nothing reads.
template <typename Line>
void CheckControlBytes(CheckReport& report, const Line& line) {
  // The loop goes on after a line that stops the run, so one check shows the other lines that need
  // correcting too.
  for (int number = 1; number <= run::kConfigLinesRead; ++number) {
    const std::optional<run::ControlByteAt> at = run::ControlByteIn(line(number), number);
    if (!at) continue;
    const std::string detail = "holds a control character (" + run::ControlByteDetail(*at) + ")";
    if (number == run::kUnreadConfigLine) {
      Add(report, Severity::Note, LineTopic(number),
          detail + ": nothing reads this line, so a run lets it be");
      // Skips StopRun: the unread line must not mark the run as ended.
      continue;
    }
    const std::string message = run::ControlByteMessage(number);
    Add(report, Severity::Error, LineTopic(number),
        detail + ": a run refuses the configuration on its error screen with " + Quoted(message));
    StopRun(report, StopKind::ConfigScreen, message);
  }
}

}  // namespace

CheckedSettings CheckConfigLines(const ConfigText& text, CheckReport& report) {
  // Takes line numbers from 1, as the reports give them, and returns empty text past the end, so a
  // short file needs no special case below.
  auto line = [&text](int number) {
    return static_cast<std::size_t>(number) <= text.Lines.size() ? text.Lines[number - 1]
                                                                 : std::string();
  };
  const int count = static_cast<int>(text.Lines.size());
  if (text.BareLfEnds > 0)
    Add(report, Severity::Note, "config",
        "LF line ends: read as line ends (" + Plural(text.BareLfEnds, "line ends", "lines end") +
            " with an LF alone)");
  if (text.CutLines > 0)
    Add(report, Severity::Warning, "config",
        Plural(text.CutLines, "line is", "lines are") +
            " longer than 255 characters: each is "
            "read as its first 255");
  // A Ctrl-Z raises this to a warning, because text after it may look present in an editor and
  // still not be read.
  if (count < kConfigLines)
    Add(report, text.CtrlZ ? Severity::Warning : Severity::Note, "config",
        std::string(text.CtrlZ ? "a Ctrl-Z ends the text after " : "the file has ") +
            Plural(count, "line", "lines") + ": lines " + std::to_string(count + 1) + " to " +
            std::to_string(kConfigLines) + " read as empty text");
  // This limit is a separate constant from kConfigLines above, so a file whose length lies between
  // the two gets neither message.
  if (count > run::kConfigLinesRead)
    Add(report, Severity::Note, "config",
        "the file has " + std::to_string(count) + " lines: lines after line " +
            std::to_string(run::kConfigLinesRead) + " are not read");

  CheckedSettings settings{};
  settings.BoardName = line(1);
  if (settings.BoardName.empty())
    Add(report, Severity::Note, LineTopic(1), "empty: the bulletins' name row shows no name");
  else if (settings.BoardName.size() >= 77)
    Add(report, Severity::Warning, LineTopic(1),
        Quoted(settings.BoardName) + " = BoardName: " + std::to_string(settings.BoardName.size()) +
            " characters, too long for the bulletins' frame (76 at most)");
  else
    Add(report, Severity::Ok, LineTopic(1),
        Quoted(settings.BoardName) + " = BoardName, shown in the bulletins' headers");
  // Stands outside the chain above, so a name that passed as Ok can still get this warning.
  if (run::StartsWithByteOrderMark(settings.BoardName))
    Add(report, Severity::Warning, LineTopic(1),
        run::ByteOrderMarkWords() + ": the callers' bulletin headers read " +
            Quoted(settings.BoardName));
  Add(report, Severity::Ok, LineTopic(2), Quoted(line(2)) + ": not used");

  settings.MainBbsPath = line(3);
  CheckPath(report, 3, "MainBbsPath", settings.MainBbsPath, "SYSDAT1.DAT and MWORK\\CALLERS.LOG");
  settings.NodePath = line(4);
  CheckPath(report, 4, "NodePath", settings.NodePath, "SYSDAT2.DAT, NODE.DAT and NWORK's menus");

  settings.BulletinName = line(5);
  if (settings.BulletinName.empty())
    Add(report, Severity::Warning, LineTopic(5),
        "empty: the bulletins are named \".BBS\" and \".ANS\"");
  else
    Add(report, Severity::Ok, LineTopic(5),
        Quoted(settings.BulletinName) + " = BulletinName: the bulletins " +
            Quoted(settings.BulletinName + ".BBS") + " and " +
            Quoted(settings.BulletinName + ".ANS"));
  // REPORT.X, for example, would give REPORT.X.BBS and REPORT.X.ANS before DOS name rules are
  // applied.
  if (settings.BulletinName.find('.') != std::string::npos)
    Add(report, Severity::Warning, LineTopic(5),
        "holds a dot: the bulletins get a second extension after it");

  settings.SecurityLevel = CheckSecurityLevel(report, line(6));
  settings.OldDays = CheckDays(report, 7, "OldDays", line(7), run::DecodeOldDays,
                               run::kDefaultOldDays, "a door shows **OLD** when unused for");
  settings.PurgeDays =
      CheckDays(report, 8, "PurgeDays", line(8), run::DecodePurgeDays, run::kDefaultPurgeDays,
                "a door's record is purged when unused for");
  settings.HtmlPagePath = line(run::kHtmlPageLine);
  if (!settings.HtmlPagePath.empty()) {
    const std::string& page = settings.HtmlPagePath;
    Add(report, Severity::Ok, LineTopic(run::kHtmlPageLine),
        Quoted(page) + " = the report's web page, written whole after the bulletins (a host path)");
    if (page.front() == ' ' || page.back() == ' ' || page.back() == '\t')
      Add(report, Severity::Warning, LineTopic(run::kHtmlPageLine),
          "leading or trailing spaces are part of the path (a line of spaces alone names a file "
          "of spaces, not no page)");
  }
  CheckControlBytes(report, line);
  // Compares the days in effect, not the numbers as written: a PurgeDays line of 300 counts as 44
  // and so draws the warning beside an OldDays of 60. Equal values draw it too.
  if (settings.PurgeDays <= settings.OldDays)
    Add(report, Severity::Warning, "config",
        "PurgeDays " + std::to_string(settings.PurgeDays) + " is at or below OldDays " +
            std::to_string(settings.OldDays) + ": a record is purged no later than it turns old");
  return settings;
}

}  // namespace korvel::check
