#include "usage/door_slot.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "usage/usage_fixture.h"

namespace korvel::usage {
namespace {

using test::Deleted;
using test::Door;

std::vector<std::pair<uint32_t, DoorUsageRecord>> Numbered(
    const std::vector<DoorUsageRecord>& records) {
  std::vector<std::pair<uint32_t, DoorUsageRecord>> numbered;
  for (uint32_t n = 0; n < records.size(); ++n) numbered.emplace_back(n, records[n]);
  return numbered;
}

// The search and the choice over records in hand, as a run walks KORVEL.DAT: `records` in the
// order of their numbers (those left out neither match nor are free), the file `recordCount`
// records long.
SlotChoice SlotForUse(const std::vector<std::pair<uint32_t, DoorUsageRecord>>& records,
                      uint32_t recordCount, std::string_view name) {
  SlotSearch search{std::string(name), std::nullopt, std::nullopt};
  for (const auto& [number, record] : records)
    if (number < recordCount && SeeRecord(search, number, &record)) break;
  return ChooseSlot(search, recordCount);
}

TEST(DoorSlotTest, TheDoorsFirstRecordElseTheFirstDeletedSlotElseTheEnd) {
  const std::vector<DoorUsageRecord> board = {Door("CHESS"), Deleted(),     Door("TW"),
                                              Deleted(),     Door("Chess"), Door("CHESS")};
  struct Case {
    const char* What;
    std::vector<DoorUsageRecord> Records;
    std::string Name;
    SlotChoice Expected;
  } cases[] = {
      {"the first record of the name", board, "CHESS", {0, false, false}},
      {"names compare with case", board, "Chess", {4, false, false}},
      {"found past the deleted slots", board, "TW", {2, false, false}},
      {"a new door: the first deleted slot", board, "NEW", {1, true, true}},
      {"no deleted slot: the end", {Door("CHESS")}, "NEW", {1, true, false}},
      {"an empty file: record 0", {}, "NEW", {0, true, false}},
      {"a slot named like the door is its record", {Deleted()}, kDeletedName, {0, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const SlotChoice choice =
        SlotForUse(Numbered(c.Records), static_cast<uint32_t>(c.Records.size()), c.Name);
    EXPECT_EQ(choice.Record, c.Expected.Record);
    EXPECT_EQ(choice.Added, c.Expected.Added);
    EXPECT_EQ(choice.Reused, c.Expected.Reused);
  }
}

TEST(DoorSlotTest, ATrailingFragmentIsNeitherAMatchNorAFreeSlot) {
  // Record 2 is a fragment: the search is handed no record there, and the end is record 2.
  SlotSearch search{"ZORK", std::nullopt, std::nullopt};
  const DoorUsageRecord a = Door("A");
  EXPECT_FALSE(SeeRecord(search, 0, &a));
  EXPECT_FALSE(SeeRecord(search, 1, &a));
  EXPECT_FALSE(SeeRecord(search, 2, nullptr));
  const SlotChoice choice = ChooseSlot(search, 2);
  EXPECT_EQ(choice.Record, 2u);
  EXPECT_TRUE(choice.Added);
  EXPECT_FALSE(choice.Reused);
}

TEST(DoorSlotTest, RecordsLeftOutOrPastTheCountAreNotSeen) {
  // A reader that hands over only the records that matter (the door's, the deleted slots)
  // gets the choice a walk of every record gets.
  const std::vector<std::pair<uint32_t, DoorUsageRecord>> sparse = {
      {7, Deleted()}, {900, Door("ZORK")}, {1400000, Deleted()}};
  EXPECT_EQ(SlotForUse(sparse, 1399999, "ZORK").Record, 900u);
  EXPECT_EQ(SlotForUse(sparse, 1399999, "NEW").Record, 7u);
  EXPECT_EQ(SlotForUse({{1400000, Door("ZORK")}}, 1400000, "ZORK").Record, 1400000u);
  EXPECT_TRUE(SlotForUse({{1400000, Door("ZORK")}}, 1400000, "ZORK").Added);
}

}  // namespace
}  // namespace korvel::usage
