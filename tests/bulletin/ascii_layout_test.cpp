/*
 * Compares the rows of the ASCII bulletin, byte for byte, with strings spelled out here, and the
 * field texts that fill a record's row. A usage record goes through MakeRecordFields, which turns
 * its numbers into texts, and then through AsciiRecordRow, which sets them in columns; the
 * RecordFields tests look at the texts alone. The widths follow from a row of 79 characters, frame
 * included, except where a text is too wide for its place.
 */
#include "bulletin/ascii_layout.h"

#include <gtest/gtest.h>

#include "bulletin/expected_text.h"
#include "bulletin/record_fields.h"

namespace korvel::bulletin {
namespace {

using namespace expect;

usage::DoorUsageRecord Record(std::string name, uint16_t uses, uint16_t month, uint16_t day,
                              uint16_t year, int32_t minutes) {
  usage::DoorUsageRecord r{};
  r.DoorName = std::move(name);
  r.Uses = uses;
  // The date is stored year first, unlike the order of the parameters; the fourth value is the day
  // of the week.
  r.LastUsed = {year, month, day, 0};
  r.TotalMinutes = minutes;
  return r;
}

TEST(AsciiLayout, FixedLines) {
  EXPECT_EQ(bulletin::TopBorder(), "\xDA" + Dashes(77) + "\xBF");
  EXPECT_EQ(bulletin::BottomBorder(), "\xC0" + Dashes(77) + "\xD9");
  std::string header = AsciiColumnHeaderRow();
  // The literal is split after \xC4 because a hex escape takes in every hex digit that follows,
  // and the D of Door: is one. The pieces add up to 2+5+35+5+6+5+3+5+2+9+2 = 79.
  EXPECT_EQ(header,
            "\xC3\xC4"
            "Door:" +
                Dashes(35) + "Date:" + Dashes(6) + "Time:" + Dashes(3) + "Uses:" + Dashes(2) +
                "Avg Time:"
                "\xC4\xB4");
  EXPECT_EQ(header.size(), 79u);
  EXPECT_EQ(AsciiPageFooter(), (std::vector<std::string>{BottomFrame(), "@MORE@"}));
}

TEST(AsciiLayout, PageHeaderLinesInOrder) {
  std::vector<std::string> lines = AsciiPageHeader(2, 3, "Board");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "@CLS@");
  EXPECT_EQ(lines[1], TopFrame());
  EXPECT_EQ(lines[2], AsciiTitle("  2 of  3 "));
  EXPECT_EQ(lines[3], AsciiNameRow("Board"));
  EXPECT_EQ(lines[4], AsciiColumnHeader());
}

TEST(AsciiLayout, TitleRowPageFields) {
  struct Case {
    uint32_t Page, Count;
    const char* Tail;  // from "Page" to the closing frame
  } cases[] = {
      {1, 0, "Page  1 of  0 "},       {1, 3, "Page  1 of  3 "},      {1, 10, "Page  1 of 10 "},
      {10, 10, "Page 10 of 10 "},     {10, 12, "Page 10 of 12 "},    {99, 99, "Page 99 of 99 "},
      {256, 300, "Page 256 of 300 "}, {9, 1000, "Page  9 of 1000 "},
  };
  for (const Case& c : cases) {
    std::string row = AsciiTitleRow(c.Page, c.Count);
    EXPECT_EQ(row, kBar + Sp(30) + "Door Usage Report:" + Sp(15) + c.Tail + kBar) << c.Tail;
    // Page numbers fill at least two places, so 99 of 99 still fits, while 256 of 300 adds two
    // characters and gives a row of 81.
    if (c.Page < 100 && c.Count < 100) {
      EXPECT_EQ(row.size(), 79u) << c.Tail;
    }
  }
}

TEST(AsciiLayout, NameRowCentresTheBoardName) {
  struct Case {
    std::size_t Length;
    // There are 77 places between the bars. A name of 20 gets 29 in front and 28 after; one of 21
    // takes its extra place from the end. From 77 letters on the row grows, as neither fill goes
    // below zero.
    int Before, After;  // spaces in front of and after the name
  } cases[] = {
      {0, 39, 38}, {1, 39, 37}, {20, 29, 28}, {21, 29, 27},
      {76, 1, 0},  {77, 1, 0},  {78, 0, 0},   {100, 0, 0},
  };
  for (const Case& c : cases) {
    std::string name(c.Length, 'N');
    EXPECT_EQ(AsciiNameRow(name), kBar + Sp(c.Before) + name + Sp(c.After) + kBar) << c.Length;
  }
  // A row longer than 255 characters is cut, losing its closing frame.
  std::string longest(255, 'L');
  EXPECT_EQ(AsciiNameRow(longest), kBar + std::string(254, 'L'));
}

TEST(AsciiLayout, RecordRowExample) {
  std::string row =
      AsciiRecordRow(MakeRecordFields(Record("ABCDEFGHIJ", 4, 7, 3, 1995, 125), false));
  EXPECT_EQ(row, kBar + "ABCDEFGHIJ" + Sp(28) + "07-03-1995" + Sp(5) + "02:05" + Sp(5) + "4" +
                     Sp(5) + "00:31" + Sp(3) + kBar);
  EXPECT_EQ(row.size(), 79u);
}

TEST(AsciiLayout, RecordRowColumns) {
  std::string name37(37, 'D');
  std::string row =
      AsciiRecordRow(MakeRecordFields(Record(name37, 12345, 12, 25, 2001, 6000), true));
  // The texts after the date are right-aligned, in 10 places for the total time, 6 for the uses
  // and 10 for the average or the mark, so 100:00 gets one space fewer than 02:05.
  EXPECT_EQ(row, kBar + name37 + " " + "12-25-2001" + Sp(4) + "100:00" + " 12345" + "   **OLD**" +
                     Sp(3) + kBar);
  EXPECT_EQ(row[38], ' ') << "column 39 stays a space";
  EXPECT_EQ(row.size(), 79u);

  // A year of three digits moves the later fields; the final fill still closes at column 79.
  row = AsciiRecordRow(MakeRecordFields(Record("X", 1, 1, 1, 999, 5), false));
  EXPECT_EQ(row, kBar + "X" + Sp(37) + "01-01-999" + Sp(5) + "00:05" + Sp(5) + "1" + Sp(5) +
                     "00:05" + Sp(4) + kBar);
}

TEST(RecordFields, TimeTexts) {
  struct Case {
    int32_t Minutes;
    const char* Text;
  } cases[] = {{0, "00:00"}, {59, "00:59"}, {75, "01:15"}, {600, "10:00"}, {6000, "100:00"}};
  for (const Case& c : cases) EXPECT_EQ(TimeText(c.Minutes), c.Text) << c.Minutes;
}

TEST(RecordFields, AverageTimes) {
  // The division drops the remainder: 100 / 3 is 33 and 125 / 4 is 31.
  struct Case {
    int32_t Total;
    uint16_t Uses;
    const char* Text;
  } cases[] = {
      {100, 3, "00:33"},
      {125, 4, "00:31"},
      {5, 0, "00:00"},      // no uses: no division
      {70000, 1, "74:24"},  // the average keeps its low 16 bits: 70000 - 65536 = 4464
  };
  for (const Case& c : cases)
    EXPECT_EQ(AverageTimeText(c.Total, c.Uses), c.Text) << c.Total << "/" << c.Uses;
}

TEST(RecordFields, DateTexts) {
  EXPECT_EQ(DateText(7, 3, 1995), "07-03-1995");
  EXPECT_EQ(DateText(12, 25, 2001), "12-25-2001");
  EXPECT_EQ(DateText(10, 9, 80), "10-09-80");
}

TEST(RecordFields, OldRecordWithoutUsesShowsTheMark) {
  RecordFields f = MakeRecordFields(Record("Chess", 0, 1, 1, 1990, 0), true);
  // The mark wins over the average even without uses; 3 + 7 and 5 + 5 characters fill the same ten
  // places.
  EXPECT_EQ(f.AverageFill + f.Average, "   **OLD**");
  f = MakeRecordFields(Record("Chess", 0, 1, 1, 1990, 0), false);
  EXPECT_EQ(f.AverageFill + f.Average, Sp(5) + "00:00");
}

}  // namespace
}  // namespace korvel::bulletin
