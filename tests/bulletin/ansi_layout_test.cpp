/*
 * Compares the coloured bulletin lines with strings put together from the same bars, sequences and
 * spaces, covering page header, name row, record row and footer. The last test strips the colours
 * and holds each row against its ASCII counterpart, so a change to one layout's columns must be
 * made in the other too.
 */
#include "bulletin/ansi_layout.h"

#include <gtest/gtest.h>

#include "bulletin/ascii_layout.h"
#include "bulletin/expected_text.h"
#include "bulletin/record_fields.h"

namespace korvel::bulletin {
namespace {

using namespace expect;

RecordFields Fields(std::string name, uint16_t uses, int32_t minutes, bool old) {
  usage::DoorUsageRecord r{};
  r.DoorName = std::move(name);
  r.Uses = uses;
  r.LastUsed = {1995, 7, 3, 1};
  r.TotalMinutes = minutes;
  return MakeRecordFields(r, old);
}

TEST(AnsiLayout, FixedLines) {
  std::string header = AnsiColumnHeaderRow();
  EXPECT_EQ(header, AnsiColumnHeader());
  EXPECT_EQ(header.size(), 151u);
  EXPECT_EQ(AnsiPageFooter(),
            (std::vector<std::string>{kEscFrame + BottomFrame(), kEscWhite + "@MORE@"}));
  EXPECT_EQ(std::string(kAnsiClosingLine), kEscBack255);
}

TEST(AnsiLayout, PageHeaderLines) {
  std::vector<std::string> lines = AnsiPageHeader(1, 0, "");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "@CLS@");
  EXPECT_EQ(lines[1], kEscFrame + TopFrame());
  EXPECT_EQ(lines[2], kBar + kEscTitle + Sp(30) + "Door Usage Report:" + Sp(15) + "Page  1 of  0 " +
                          kEscFrame + kBar);
  EXPECT_EQ(lines[3], AnsiNameRow(""));
  EXPECT_EQ(lines[4], AnsiColumnHeaderRow());
  // Page numbers are padded to two places, so one and two digits give the same width.
  EXPECT_EQ(AnsiTitleRow(10, 12), kBar + kEscTitle + Sp(30) + "Door Usage Report:" + Sp(15) +
                                      "Page 10 of 12 " + kEscFrame + kBar);
}

TEST(AnsiLayout, NameRows) {
  // Empty: the yellow and the second white-on-blue sequence both go to the front.
  EXPECT_EQ(AnsiNameRow(""), kEscTitle + kEscYellow + kBar + kEscTitle + Sp(77) + kEscFrame + kBar);

  // Left fill of 29, name of 20 and right fill of 28 make the 77 columns between the bars. The
  // yellow goes in before the last space of the left fill, not directly before the name.
  std::string name20 = "The Twenty Char Name";
  ASSERT_EQ(name20.size(), 20u);
  EXPECT_EQ(AnsiNameRow(name20), kBar + kEscTitle + Sp(28) + kEscYellow + " " + name20 + kEscTitle +
                                     Sp(28) + kEscFrame + kBar);

  // A name of 77 still gets one space on the left, so this row is a column wider than the others.
  std::string name77(77, 'n');
  EXPECT_EQ(AnsiNameRow(name77),
            kBar + kEscTitle + kEscYellow + " " + name77 + kEscTitle + kEscFrame + kBar);

  // With no left fill the yellow sequence goes right before the name, never into the
  // sequence in front of it.
  std::string name78(78, 'n');
  EXPECT_EQ(AnsiNameRow(name78),
            kBar + kEscTitle + kEscYellow + name78 + kEscTitle + kEscFrame + kBar);

  // An overlong row loses its end: 255 - 18 = 237 letters of the name remain, with no closing
  // sequences and no right bar.
  std::string longest(255, 'L');
  std::string row = AnsiNameRow(longest);
  EXPECT_EQ(row, kBar + kEscTitle + kEscYellow + std::string(255 - 18, 'L'));
}

TEST(AnsiLayout, RecordRowExample) {
  // 125 minutes show as 02:05, and over 4 uses as an average of 31 whole minutes, 00:31. The name
  // is filled to 38 columns, and the fields between the bars add up to 77.
  std::string row = AnsiRecordRow(Fields("ABCDEFGHIJ", 4, 125, false));
  EXPECT_EQ(row, kBar + kEscBright + "ABCDEFGHIJ" + Sp(28) + kEscBrightGreen + "07-03-1995" +
                     kEscBrightCyan + Sp(5) + "02:05" + kEscBrightMagenta + Sp(5) + "4" +
                     kEscBrightCyan + Sp(5) + "00:31" + kEscFrame + Sp(3) + kBar);
  EXPECT_EQ(row.size(), 123u);
}

// The colour sequences change nothing that shows: every ANSI line shows its ASCII line.
TEST(AnsiLayout, ShowsTheCharactersOfTheAsciiLines) {
  for (std::size_t length : {0, 1, 2, 19, 20, 21, 40, 76, 77, 78, 120}) {
    std::string name(length, 'b');
    // Every third letter differs, so a name that is shifted or has lost a letter does not compare
    // equal by chance.
    for (std::size_t i = 0; i < length; i += 3) name[i] = 'A';
    EXPECT_EQ(StripAnsi(AnsiNameRow(name)), AsciiNameRow(name)) << length;
  }
  EXPECT_EQ(StripAnsi(AnsiTitleRow(3, 250)), AsciiTitleRow(3, 250));
  EXPECT_EQ(StripAnsi(AnsiColumnHeaderRow()), AsciiColumnHeaderRow());
  // Besides the plain record, these are the largest values that uses and minutes can hold, and a
  // record without a name or any uses, where the average has nothing to divide by.
  for (const RecordFields& f :
       {Fields("ABCDEFGHIJ", 4, 125, false), Fields(std::string(37, 'x'), 65535, 2147483647, false),
        Fields("", 0, 0, true), Fields("<deleted>", 3, 100, false)}) {
    EXPECT_EQ(StripAnsi(AnsiRecordRow(f)), AsciiRecordRow(f)) << f.DoorName;
  }
}

}  // namespace
}  // namespace korvel::bulletin
