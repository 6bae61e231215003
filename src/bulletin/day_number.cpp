#include "bulletin/day_number.h"

#include "platform/system_services.h"

namespace korvel::bulletin {

// Years are counted from 1 March, so the leap day closes a counted year. Within 1 March 1900
// to 28 February 2100 a leap day every fourth year is the whole rule; past that the century
// years that are not leap years are taken off as well, so the count stays exact.
uint32_t DayNumber(uint16_t day, uint16_t month, uint16_t year) {
  if (year == 1900 && month < 3) {
    // January and February 1900 come before the first March-based year.
    uint32_t early = month == 1 ? uint32_t{day} - 1 : uint32_t{day} + 30;
    return early & 0xFFFF;
  }
  uint16_t m;
  uint16_t y;
  if (month > 2) {
    m = static_cast<uint16_t>(month - 3);
    y = year;
  } else {
    m = static_cast<uint16_t>(month + 9);
    y = static_cast<uint16_t>(year - 1);
  }
  uint32_t yearsSince1900 = static_cast<uint16_t>(y - 1900);
  uint32_t marchYear = 1900 + yearsSince1900;
  uint32_t skippedLeapDays = (marchYear / 100 - 19) - (marchYear / 400 - 4);
  uint16_t monthDays = static_cast<uint16_t>(static_cast<uint16_t>(153 * m + 2) / 5);
  return yearsSince1900 * 1461 / 4 - skippedLeapDays + monthDays + uint32_t{day} + 58;
}

bool BeforeDayZero(uint16_t day, uint16_t month, uint16_t year) {
  return year < 1900 || (year == 1900 && month == 1 && day == 0);
}

uint32_t TodayNumber() {
  platform::DosDate today = platform::GetDate();
  return DayNumber(today.Day, today.Month, today.Year);
}

}  // namespace korvel::bulletin
