/*
 * Converts door usage records to and from their file image. Decoding and encoding use the same
 * offsets and the same little-endian helpers, so a change of layout must keep both directions in
 * step. Numbers are built by shifts, which leaves host byte order and struct padding out of the
 * format. The raw name field travels with the decoded name, so decoding and encoding an unchanged
 * record gives back the same bytes unless its length byte was above 37.
 */
#include "usage/door_record.h"

#include <algorithm>

namespace korvel::usage {
namespace {

// Byte offsets of the fields within a record.
constexpr std::size_t kNameLengthAt = 0;
constexpr std::size_t kNameAt = 1;
// The name field fills bytes 1 to 37, so the numbers start here; the four bytes from 48 end the
// record at 52.
constexpr std::size_t kUsesAt = 38;
constexpr std::size_t kYearAt = 40;
constexpr std::size_t kMonthAt = 42;
constexpr std::size_t kDayAt = 44;
constexpr std::size_t kDayOfWeekAt = 46;
constexpr std::size_t kTotalMinutesAt = 48;

uint16_t Get16(const DoorRecordBytes& bytes, std::size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t Get32(const DoorRecordBytes& bytes, std::size_t at) {
  // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as an int
  // would reach the sign bit.
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

void Put16(DoorRecordBytes& bytes, std::size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(DoorRecordBytes& bytes, std::size_t at, uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

DoorUsageRecord DecodeDoorRecord(const DoorRecordBytes& bytes) {
  DoorUsageRecord record{};
  // The length byte can hold up to 255; without this limit the name would be taken from beyond the
  // 37-byte field.
  const std::size_t length = std::min<std::size_t>(bytes[kNameLengthAt], kDoorNameCapacity);
  std::copy_n(bytes.begin() + kNameAt, kDoorNameCapacity, record.NameField.begin());
  record.DoorName.assign(record.NameField.begin(), record.NameField.begin() + length);
  record.Uses = Get16(bytes, kUsesAt);
  record.LastUsed.Year = Get16(bytes, kYearAt);
  record.LastUsed.Month = Get16(bytes, kMonthAt);
  record.LastUsed.Day = Get16(bytes, kDayAt);
  record.LastUsed.DayOfWeek = Get16(bytes, kDayOfWeekAt);
  // The cast brings back the sign: four bytes of 0xFF give -1.
  record.TotalMinutes = static_cast<int32_t>(Get32(bytes, kTotalMinutesAt));
  return record;
}

DoorRecordBytes EncodeDoorRecord(const DoorUsageRecord& record) {
  DoorRecordBytes bytes{};
  // A longer name is cut: 40 characters store length 37 and the first 37 of them.
  const std::size_t length = std::min(record.DoorName.size(), kDoorNameCapacity);
  bytes[kNameLengthAt] = static_cast<uint8_t>(length);
  // The field keeps its bytes past the name; the name is laid over its front.
  std::copy(record.NameField.begin(), record.NameField.end(), bytes.begin() + kNameAt);
  // Has to follow the field copy, or the old name would cover a changed one. Renaming CHESS to TW
  // stores length 2 and the bytes TWESS.
  std::copy_n(record.DoorName.begin(), length, bytes.begin() + kNameAt);
  Put16(bytes, kUsesAt, record.Uses);
  Put16(bytes, kYearAt, record.LastUsed.Year);
  Put16(bytes, kMonthAt, record.LastUsed.Month);
  Put16(bytes, kDayAt, record.LastUsed.Day);
  Put16(bytes, kDayOfWeekAt, record.LastUsed.DayOfWeek);
  Put32(bytes, kTotalMinutesAt, static_cast<uint32_t>(record.TotalMinutes));
  return bytes;
}

}  // namespace korvel::usage
