#include "check/check_report.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::check {
namespace {

TEST(CheckReportTest, QuotedShowsControlBytesAsEscapes) {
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
