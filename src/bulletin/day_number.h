// Day numbers: days since 1 January 1900.
#pragma once
#include <cstdint>

namespace korvel::bulletin {

// The day number in 32 bits, exact past 6 June 2079 (day 65535) as well.
uint32_t DayNumber(uint16_t day, uint16_t month, uint16_t year);
// True for a date before 1 January 1900 (any date of a year before 1900, as a zeroed record
// holds, or day 0 of January 1900), which no day number counts: such a date is older than
// every later one.
bool BeforeDayZero(uint16_t day, uint16_t month, uint16_t year);
uint32_t TodayNumber();

}  // namespace korvel::bulletin
