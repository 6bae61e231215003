// The 52-byte record of KORVEL.DAT, encoded and decoded byte by byte, little-endian.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace korvel::usage {

constexpr uint16_t kDoorRecordSize = 52;
constexpr std::size_t kDoorNameCapacity = 37;
inline constexpr const char* kDeletedName = "<deleted>";
inline constexpr const char* kDoorDataFileName = "KORVEL.DAT";

struct LastUsedDate {
  uint16_t Year;
  uint16_t Month;
  uint16_t Day;
  uint16_t DayOfWeek;
};

struct DoorUsageRecord {
  std::string DoorName;  // at most 37 characters
  // The 37 bytes of the name field as read, so a rewrite keeps the bytes past the name.
  std::array<uint8_t, kDoorNameCapacity> NameField;
  uint16_t Uses;
  LastUsedDate LastUsed;
  int32_t TotalMinutes;
};

using DoorRecordBytes = std::array<uint8_t, kDoorRecordSize>;

// A length byte above 37 reads as 37.
DoorUsageRecord DecodeDoorRecord(const DoorRecordBytes& bytes);
DoorRecordBytes EncodeDoorRecord(const DoorUsageRecord& record);

}  // namespace korvel::usage
