/*
 * Checks the count of days from 1 January 1900, which is day 0. A table of dates covers the edges
 * and months outside 1 to 12, and a walk through the calendar compares each day with std::chrono.
 * BeforeDayZero tells which dates lie before the count starts, and TodayNumber is run on a faked
 * system date.
 */
#include "bulletin/day_number.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/fake_services.h"

namespace korvel::bulletin {
namespace {

struct DayCase {
  uint16_t Day, Month, Year;
  uint32_t Expected;
};

TEST(DayNumber, KnownDates) {
  // 1900 has no 29 February, so 1 March is 59, right after 58. For 29 February 1904, four years of
  // 365 days give 1460, January adds 31 and February 28 more: 1519.
  const DayCase cases[] = {
      {1, 1, 1900, 0},
      {31, 1, 1900, 30},
      {1, 2, 1900, 31},
      {28, 2, 1900, 58},
      {1, 3, 1900, 59},
      {31, 12, 1900, 364},
      {1, 1, 1901, 365},
      {29, 2, 1904, 1519},
      {1, 3, 1904, 1520},
      {1, 1, 1980, 29219},
      {1, 1, 2000, 36524},
      {29, 2, 2000, 36583},
      {1, 3, 2000, 36584},
      {6, 6, 2079, 65535},
      // Past the 16-bit range the count goes on, and 2100 is not a leap year.
      {7, 6, 2079, 65536},
      {28, 2, 2100, 73107},
      {1, 3, 2100, 73108},
      {1, 1, 2101, 73414},
      {1, 1, 2200, 109573},
      {31, 12, 9999, 2958463},
      // Month 0 is December of the year before, month 13 January of the year after.
      {15, 0, 1995, 34681},
      {15, 12, 1994, 34681},
      {15, 13, 1995, 35077},
      {15, 1, 1996, 35077},
  };
  for (const DayCase& c : cases) {
    EXPECT_EQ(DayNumber(c.Day, c.Month, c.Year), c.Expected)
        << c.Day << "." << c.Month << "." << c.Year;
  }
}

// Every calendar day from 1900 to 2200 against the standard library's calendar.
TEST(DayNumber, CountsEveryDayOfThreeCenturies) {
  using namespace std::chrono;
  const sys_days epoch = year{1900} / January / 1;
  for (sys_days d = epoch; d < sys_days{year{2201} / January / 1}; d += days{1}) {
    year_month_day ymd{d};
    uint32_t got = DayNumber(static_cast<uint16_t>(unsigned{ymd.day()}),
                             static_cast<uint16_t>(unsigned{ymd.month()}),
                             static_cast<uint16_t>(int{ymd.year()}));
    // ASSERT ends the walk at the first wrong day, as one missed leap day would shift every later
    // number and flood the output.
    ASSERT_EQ(got, static_cast<uint32_t>((d - epoch).count()))
        << int{ymd.year()} << "-" << unsigned{ymd.month()} << "-" << unsigned{ymd.day()};
  }
}

TEST(DayNumber, DatesBefore1900AreBeforeDayZero) {
  // The fourth value is not read here; the array decides the expected answer. Months are not
  // carried into another year as in DayNumber: month 14 of 1899 is before day zero, month 0 of
  // 1900 is not.
  const DayCase before[] = {
      {31, 12, 1899, 1}, {1, 1, 1800, 1}, {0, 0, 0, 1}, {0, 1, 1900, 1}, {1, 14, 1899, 1}};
  const DayCase from[] = {{1, 1, 1900, 0}, {0, 0, 1900, 0}, {0, 2, 1900, 0},
                          {1, 3, 1900, 0}, {6, 6, 2079, 0}, {0, 0, 2026, 0}};
  for (const DayCase& c : before) EXPECT_TRUE(BeforeDayZero(c.Day, c.Month, c.Year)) << c.Year;
  for (const DayCase& c : from) EXPECT_FALSE(BeforeDayZero(c.Day, c.Month, c.Year)) << c.Year;
}

TEST(TodayNumber, ReadsTheSystemDateAtEveryCall) {
  test::FakeServices fake;
  fake.State().Date = {1995, 7, 3, 1};
  uint32_t first = TodayNumber();
  EXPECT_EQ(first, DayNumber(3, 7, 1995));
  fake.State().Date = {1995, 7, 4, 2};
  EXPECT_EQ(TodayNumber(), first + 1);
  // One read per call: a remembered date would leave this at 1 and go stale at midnight.
  EXPECT_EQ(fake.State().DateReads, 2);
}

}  // namespace
}  // namespace korvel::bulletin
