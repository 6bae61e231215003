/*
 * Tests the text side of a report: how Quoted escapes bytes, how Add collects lines and counts
 * warnings, and how ResultLine and CheckExitCode sum up the outcome. Reports are filled directly
 * through Add and StopRun, without checking a board, so the expected lines can be compared
 * exactly.
 */
#include "check/check_report.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::check {
namespace {

TEST(CheckReportTest, QuotedShowsControlBytesAsEscapes) {
  // The NUL case passes its length, 9, because a plain literal would end at the NUL. A backslash
  // before x is itself escaped, so "C:\xfer" becomes "C:\x5Cxfer" and cannot be mistaken for an
  // escaped byte.
  const struct {
    const char* What;
    std::string Text;
    std::string Shown;
  } cases[] = {
      {"plain", "DOORS.MNU", "\"DOORS.MNU\""},
      {"tab stays", "a\tb", "\"a\tb\""},
      {"NUL, CR, LF, ESC", std::string("a\0b\r\n\x1b[2J", 9), "\"a\\x00b\\x0D\\x0A\\x1B[2J\""},
      {"DEL", "\x7f", "\"\\x7F\""},
      {"C1: CSI and its neighbours", "\x80\x9b\x9f", "\"\\x80\\x9B\\x9F\""},
      {"CP437 letters and signs past 0x9F stay", "\xa0\xb0\xe1\xff", "\"\xa0\xb0\xe1\xff\""},
      {"a backslash before x reads as no escape", "C:\\xfer\\A", "\"C:\\x5Cxfer\\A\""},
      {"other backslashes stay", "..\\BBS\\", "\"..\\BBS\\\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.Text), c.Shown) << c.What;
}

}  // namespace
}  // namespace korvel::check

namespace korvel::check {
namespace {

// A finding said again (a menu's bare LF met by two lookups in it) is one line and one warning.
TEST(CheckReportTest, ALineSaidAgainIsWrittenOnce) {
  CheckReport report;
  Add(report, Severity::Warning, "DOORS.MNU line 8", "ends with a bare LF");
  Add(report, Severity::Warning, "DOORS.MNU line 8", "ends with a bare LF");
  Add(report, Severity::Warning, "MAIN.MNU line 8", "ends with a bare LF");
  Add(report, Severity::Note, "DOORS.MNU line 8", "ends with a bare LF");
  // A repeat is one whose severity, topic and text all agree: the third line differs in topic and
  // the fourth in severity, so both stay, in the order added.
  EXPECT_EQ(report.Lines, (std::vector<std::string>{"warning DOORS.MNU line 8: ends with a bare LF",
                                                    "warning MAIN.MNU line 8: ends with a bare LF",
                                                    "note DOORS.MNU line 8: ends with a bare LF"}));
  // Neither the dropped repeat nor the note counts.
  EXPECT_EQ(report.Warnings, 2u);
}

// The result line gives how a run would end, with its exit code, and the check's own, which a
// warning alone makes 2.
TEST(CheckReportTest, TheResultLineGivesTheRunsAndTheChecksExitCodes) {
  CheckReport quiet;
  EXPECT_EQ(ResultLine(quiet),
            "result: a run would complete and write both bulletins (exit code 0); the check's own "
            "exit code 0");
  CheckReport warned;
  Add(warned, Severity::Warning, "call", "x");
  EXPECT_EQ(CheckExitCode(warned), 2);
  // Cuts the line from "(exit code" on, to compare just the two codes.
  EXPECT_EQ(ResultLine(warned).substr(ResultLine(warned).find("(exit code")),
            "(exit code 0); the check's own exit code 2");
  // The same report now holds a warning and a stop, so the check's own code moves from 2 to 1,
  // while the run's code stays the 0 passed here.
  StopRun(warned, StopKind::CallerLogLine, "Error opening file: X!", 0);
  EXPECT_EQ(CheckExitCode(warned), 1);
  EXPECT_EQ(ResultLine(warned),
            "result: a run would end early with the line \"Error opening file: X!\" and write no "
            "bulletin (exit code 0); the check's own exit code 1");
}

}  // namespace
}  // namespace korvel::check
