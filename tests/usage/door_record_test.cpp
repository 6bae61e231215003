/*
 * Checks how a 52-byte door record is turned into bytes and back. The tests share one layout: a
 * length byte, 37 name bytes, then Uses at offset 38, the date words from 40 and TotalMinutes at
 * 48, low byte first. Several tests decode before they encode, because a decoded record carries
 * its raw name field along, and that is how the bytes past a short name survive a rewrite.
 */
#include "usage/door_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace korvel::usage {
namespace {

// A record that is zero except at the given offsets; a later pair for the same offset wins.
DoorRecordBytes Bytes(std::initializer_list<std::pair<std::size_t, uint8_t>> set) {
  DoorRecordBytes bytes{};
  for (const auto& [at, value] : set) bytes[at] = value;
  return bytes;
}

TEST(DoorRecord, EncodesEveryFieldAtItsOffsetLittleEndian) {
  DoorUsageRecord record{};
  record.DoorName = "CHESS";
  record.Uses = 0x1234;
  record.LastUsed = {1992, 11, 30, 6};
  record.TotalMinutes = -2;  // two's complement, all four bytes

  const DoorRecordBytes bytes = EncodeDoorRecord(record);

  EXPECT_EQ(bytes[0], 5);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 6), "CHESS");
  EXPECT_TRUE(std::all_of(bytes.begin() + 6, bytes.begin() + 38, [](uint8_t b) { return b == 0; }));
  const std::pair<std::size_t, uint8_t> expected[] = {
      {38, 0x34},        {39, 0x12},       // Uses
      {40, 1992 & 0xFF}, {41, 1992 >> 8},  // Year
      {42, 11},          {43, 0},         {44, 30},   {45, 0},    {46, 6},
      {47, 0},           {48, 0xFE},      {49, 0xFF}, {50, 0xFF}, {51, 0xFF},  // TotalMinutes
  };
  for (const auto& [at, value] : expected) EXPECT_EQ(bytes[at], value) << "offset " << at;
}

TEST(DoorRecord, DecodeThenEncodeGivesBackEveryByte) {
  // Bytes past the name are noise from an earlier, longer name; a rewrite keeps them.
  DoorRecordBytes bytes{};
  // Each byte tells its own offset, so a misplaced field shows: Uses takes 0xA0 + 38 = 0xC6 and
  // the 0xC7 after it, which read low byte first as 0xC7C6.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  bytes[0] = 4;

  const DoorUsageRecord record = DecodeDoorRecord(bytes);

  EXPECT_EQ(record.DoorName, std::string("\xA1\xA2\xA3\xA4"));
  EXPECT_EQ(record.Uses, 0xC7C6);
  EXPECT_EQ(record.LastUsed.Year, 0xC9C8);
  EXPECT_EQ(record.LastUsed.Month, 0xCBCA);
  EXPECT_EQ(record.LastUsed.Day, 0xCDCC);
  EXPECT_EQ(record.LastUsed.DayOfWeek, 0xCFCE);
  EXPECT_EQ(record.TotalMinutes, static_cast<int32_t>(0xD3D2D1D0u));
  EXPECT_EQ(EncodeDoorRecord(record), bytes);
}

TEST(DoorRecord, ALengthByteAboveTheFieldReadsAsTheWholeField) {
  DoorRecordBytes bytes = Bytes({{0, 200}, {38, 7}});
  std::fill(bytes.begin() + 1, bytes.begin() + 38, 'N');

  const DoorUsageRecord record = DecodeDoorRecord(bytes);

  EXPECT_EQ(record.DoorName, std::string(37, 'N'));
  EXPECT_EQ(record.Uses, 7);  // the name did not run into the next field
  const DoorRecordBytes rewritten = EncodeDoorRecord(record);
  EXPECT_EQ(rewritten[0], 37);
  // Byte 0 is left out of the comparison because it changes: 200 went in and 37 comes out.
  EXPECT_TRUE(std::equal(rewritten.begin() + 1, rewritten.end(), bytes.begin() + 1));
}

TEST(DoorRecord, ANewNameLaidOverAFieldKeepsTheBytesPastIt) {
  // Nine is the length of kDeletedName; the four letters of ZORK replace its first four characters
  // and the last five stay.
  DoorRecordBytes bytes = Bytes({{0, 9}});
  const std::string deleted = kDeletedName;
  std::copy(deleted.begin(), deleted.end(), bytes.begin() + 1);
  DoorUsageRecord record = DecodeDoorRecord(bytes);

  record.DoorName = "ZORK";
  const DoorRecordBytes rewritten = EncodeDoorRecord(record);

  EXPECT_EQ(rewritten[0], 4);
  EXPECT_EQ(std::string(rewritten.begin() + 1, rewritten.begin() + 10), "ZORKeted>");
}

TEST(DoorRecord, ANameLongerThanTheFieldIsCutToIt) {
  DoorUsageRecord record{};
  record.DoorName = std::string(37, 'A') + "XYZ";
  record.Uses = 0x0101;

  const DoorRecordBytes bytes = EncodeDoorRecord(record);

  EXPECT_EQ(bytes[0], 37);
  EXPECT_EQ(bytes[37], 'A');
  EXPECT_EQ(bytes[38], 0x01);  // Uses, not "X"
}

}  // namespace
}  // namespace korvel::usage
