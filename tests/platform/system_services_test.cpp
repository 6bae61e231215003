// The host's system services as every host gives them: the table in force, the SHARE answer,
// a valid local date and time.
#include "platform/system_services.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/fake_services.h"

namespace korvel::platform {
namespace {

TEST(SystemServices, TheTableInForceStartsAsTheHostsAndFakesAreUndone) {
  EXPECT_EQ(Services().GetDate, HostServices().GetDate);
  EXPECT_EQ(Services().Exit, HostServices().Exit);
  {
    test::FakeServices fake;
    fake.State().KeyWaiting = true;
    EXPECT_NE(Services().Delay, HostServices().Delay);
    EXPECT_TRUE(KeyPressed());
    Delay(60000);
    EXPECT_EQ(fake.State().Delays.size(), 1u);
    EXPECT_THROW(Exit(1), test::ProgramExit);
  }
  EXPECT_EQ(Services().Delay, HostServices().Delay);
  EXPECT_EQ(Services().KeyPressed, HostServices().KeyPressed);
}

TEST(SystemServices, ShareCheckAnswersThatSharingIsEnforced) {
  uint8_t status = 0;
  EXPECT_TRUE(HostServices().ShareCheck(status));
  EXPECT_EQ(status, 0xFF);
}

TEST(SystemServices, DateAndTimeAreAValidLocalDateAndTime) {
  DosDate date{};
  DosTime time{};
  // Read the date on both sides of the time, so a midnight in between is seen and retried.
  for (int attempt = 0; attempt < 3; ++attempt) {
    date = HostServices().GetDate();
    time = HostServices().GetTime();
    DosDate again = HostServices().GetDate();
    if (again.Day == date.Day && again.Month == date.Month && again.Year == date.Year) break;
  }
  using namespace std::chrono;
  year_month_day ymd{year{date.Year}, month{date.Month}, day{date.Day}};
  ASSERT_TRUE(ymd.ok()) << date.Year << "-" << date.Month << "-" << date.Day;
  EXPECT_GE(date.Year, 2020);
  EXPECT_EQ(weekday{sys_days{ymd}}.c_encoding(), date.DayOfWeek) << "0 is Sunday";
  EXPECT_LT(time.Hour, 24);
  EXPECT_LT(time.Minute, 60);
  EXPECT_LT(time.Second, 60);
  EXPECT_LT(time.Hundredths, 100);
}

}  // namespace
}  // namespace korvel::platform
