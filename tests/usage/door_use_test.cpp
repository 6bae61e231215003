/*
 * Checks the arithmetic of one door use on records in memory, without a data file: adding a use to
 * an existing record, and building a first record over a slot's old name field.
 */
#include "usage/door_use.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "usage/usage_fixture.h"

namespace korvel::usage {
namespace {

using test::Door;
using test::kToday;

constexpr int32_t kMaxTotal = std::numeric_limits<int32_t>::max();

// Both numbers stop at their limits instead of wrapping, each on its own: kMaxTotal - 29 plus 30
// minutes would pass the maximum by one and ends at kMaxTotal, while the uses still go from 9 to
// 10.
TEST(DoorUseTest, OneUseMoreAtTheLimits) {
  struct Case {
    const char* What;
    uint16_t Uses;
    int32_t Total;
    int16_t Minutes;
    uint16_t UsesAfter;
    int32_t TotalAfter;
  } cases[] = {
      {"an ordinary use", 4, 40, 25, 5, 65},
      {"the count stops at 65,535", 65535, 1000, 30, 65535, 1030},
      {"the count reaches 65,535", 65534, 1000, 30, 65535, 1030},
      {"the total reaches its largest value", 9, kMaxTotal - 30, 30, 10, kMaxTotal},
      {"the total stops at its largest value", 9, kMaxTotal - 29, 30, 10, kMaxTotal},
      {"at the largest value it stays", 9, kMaxTotal, 1439, 10, kMaxTotal},
      {"a negative total from elsewhere adds as a number", 2, -100, 30, 3, -70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    DoorUsageRecord record = Door("ZORK", c.Uses, c.Total);
    AddUse(record, kToday, c.Minutes);
    test::ExpectSameDoor(record, Door("ZORK", c.UsesAfter, c.TotalAfter, kToday));
  }
}

TEST(DoorUseTest, ANewRecordKeepsTheSlotsNameFieldPastTheName) {
  std::array<uint8_t, kDoorNameCapacity> field{};
  field.fill('%');
  const DoorUsageRecord record = NewDoorRecord("NEW", kToday, 6, field);
  test::ExpectSameDoor(record, Door("NEW", 1, 6, kToday));
  // ExpectSameDoor does not compare NameField, so the kept bytes need a check of their own.
  EXPECT_EQ(record.NameField, field);
}

}  // namespace
}  // namespace korvel::usage
