#include "usage/door_data_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/refused_transfers.h"
#include "usage/usage_fixture.h"

namespace korvel::usage {
namespace {

using test::Deleted;
using test::Door;
using test::kToday;

const std::string kName40 = std::string(37, 'L') + "ONG";
const std::string kName37 = std::string(37, 'L');

struct UseCase {
  const char* What;
  std::optional<std::vector<DoorUsageRecord>> Before;  // no file at all when empty
  std::string Trailing;                                // bytes after the whole records
  std::string Name;
  int16_t Minutes;
  std::vector<DoorUsageRecord> After;
};

class RecordDoorUseTest : public test::UsageTest {};

TEST_F(RecordDoorUseTest, AddsTheUseWhereItBelongs) {
  const UseCase cases[] = {
      {"no file: created with the one record",
       std::nullopt,
       "",
       "CHESS",
       14,
       {Door("CHESS", 1, 14, kToday)}},
      {"an empty file: record 0",
       std::vector<DoorUsageRecord>{},
       "",
       "CHESS",
       3,
       {Door("CHESS", 1, 3, kToday)}},
      {"a second use adds one use and the minutes, today's date, same place",
       std::vector{Door("LORD", 5, 50), Door("CHESS", 2, 20), Door("TW2002", 7, 70)},
       "",
       "CHESS",
       6,
       {Door("LORD", 5, 50), Door("CHESS", 3, 26, kToday), Door("TW2002", 7, 70)}},
      {"names compare with case",
       std::vector{Door("Chess", 2, 20)},
       "",
       "CHESS",
       4,
       {Door("Chess", 2, 20), Door("CHESS", 1, 4, kToday)}},
      {"a 40-character name is stored as its first 37",
       std::vector<DoorUsageRecord>{},
       "",
       kName40,
       5,
       {Door(kName37, 1, 5, kToday)}},
      {"names that agree in their first 37 share a record",
       std::vector{Door(kName37, 1, 5)},
       "",
       kName40,
       2,
       {Door(kName37, 2, 7, kToday)}},
      {"a new door takes the first deleted slot; the file keeps its size",
       std::vector{Door("A"), Deleted(), Door("B"), Deleted(), Door("C")},
       "",
       "ZORK",
       8,
       {Door("A"), Door("ZORK", 1, 8, kToday), Door("B"), Deleted(), Door("C")}},
      {"a door found past the deleted slots is updated; the slots stay",
       std::vector{Door("A"), Deleted(), Door("B"), Deleted(), Door("ZORK", 4, 40)},
       "",
       "ZORK",
       8,
       {Door("A"), Deleted(), Door("B"), Deleted(), Door("ZORK", 5, 48, kToday)}},
      {"only the first of two records with the name is updated",
       std::vector{Door("ZORK", 1, 1), Door("ZORK", 1, 1)},
       "",
       "ZORK",
       2,
       {Door("ZORK", 2, 3, kToday), Door("ZORK", 1, 1)}},
      {"a door appended at the end overwrites a trailing fragment",
       std::vector{Door("A"), Door("B"), Door("C"), Door("D"), Door("E")},
       std::string(26, 'x'),
       "ZORK",
       9,
       {Door("A"), Door("B"), Door("C"), Door("D"), Door("E"), Door("ZORK", 1, 9, kToday)}},
      {"the count stops at 65,535; the minutes still add",
       std::vector{Door("ZORK", 65535, 1000)},
       "",
       "ZORK",
       30,
       {Door("ZORK", 65535, 1030, kToday)}},
      {"the total stops at its largest value",
       std::vector{Door("ZORK", 9, 2147483600)},
       "",
       "ZORK",
       300,
       {Door("ZORK", 10, 2147483647, kToday)}},
  };
  for (const UseCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove(kDoorDataFileName);
    if (c.Before) test::WriteDoorFile(*c.Before, c.Trailing);

    RecordDoorUse(c.Name, c.Minutes);

    test::ExpectDoorFile(c.After);
  }
}

TEST_F(RecordDoorUseTest, RewritesOnlyTheFieldsOfTheUse) {
  // Bytes past the names are left from longer names; an update and a reused slot keep them,
  // and every other record stays byte for byte.
  DoorUsageRecord found = Door("ZORK", 4, 40);
  found.NameField.fill('#');
  DoorUsageRecord slot = Deleted();
  slot.NameField.fill('%');
  const std::vector<DoorUsageRecord> before = {Door("A"), slot, Door("B"), found};
  test::WriteDoorFile(before);
  const std::string original = test::DoorFileBytes();

  RecordDoorUse("ZORK", 5);
  RecordDoorUse("NEW", 6);

  const std::string after = test::DoorFileBytes();
  ASSERT_EQ(after.size(), original.size());
  EXPECT_EQ(after.substr(0, 52), original.substr(0, 52));
  EXPECT_EQ(after.substr(104, 52), original.substr(104, 52));
  EXPECT_EQ(after.substr(52, 38), std::string("\x03NEW") + "leted>" + std::string(28, '%'));
  EXPECT_EQ(after.substr(156, 38), std::string("\x04ZORK") + std::string(33, '#'));
  test::ExpectSameDoor(test::ReadDoorFile()[1], Door("NEW", 1, 6, kToday));
  test::ExpectSameDoor(test::ReadDoorFile()[3], Door("ZORK", 5, 45, kToday));
}

// A read of a record that falls into another node's locked region (on a host whose locks are
// mandatory) is refused for a moment; the search waits for it instead of passing the door's
// record by and giving the door a second one.
TEST_F(RecordDoorUseTest, ARecordReadRefusedForAMomentIsWaitedForNotSkipped) {
  test::WriteDoorFile({Door("A"), Door("ZORK", 4, 40), Door("B")});
  test::RefusedTransfers refused;
  // From the read of ZORK's record on, five reads are refused: as many as the search and the
  // second search under the new-door lock would make of the records from there on, were a
  // refused read passed by.
  refused.State().RefuseRead = [](int read) { return read >= 2 && read <= 6; };

  RecordDoorUse("ZORK", 5);

  EXPECT_EQ(refused.State().Refused, 5);
  EXPECT_EQ(test::OneSecondWaits(Fake()), 5);
  test::ExpectDoorFile({Door("A"), Door("ZORK", 5, 45, kToday), Door("B")});
}

TEST_F(RecordDoorUseTest, MatchesADamagedLengthByteAsTheWholeField) {
  std::string damaged = test::RecordBytes(Door(kName37, 9, 90));
  damaged[0] = static_cast<char>(200);
  test::WriteFile(kDoorDataFileName, damaged);

  RecordDoorUse(kName40, 1);

  test::ExpectDoorFile({Door(kName37, 10, 91, kToday)});
  EXPECT_EQ(test::DoorFileBytes()[0], 37);
}

}  // namespace
}  // namespace korvel::usage
