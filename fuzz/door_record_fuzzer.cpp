// Decoding and encoding the 52-byte door record: a length byte above 37 reads as 37, the
// name is the first length bytes of the field, and encoding what was decoded gives back the
// same bytes (a long length byte becoming 37), so a record rewritten by any node keeps
// every field and the bytes past its name.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "usage/door_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace korvel;
  using usage::DoorRecordBytes;
  if (size < usage::kDoorRecordSize) return 0;
  DoorRecordBytes bytes{};
  std::memcpy(bytes.data(), data, bytes.size());

  const usage::DoorUsageRecord record = usage::DecodeDoorRecord(bytes);
  const std::size_t length = bytes[0] > 37 ? 37 : bytes[0];
  fuzz::Check(record.DoorName.size() == length, "name length");
  fuzz::Check(std::memcmp(record.DoorName.data(), &bytes[1], length) == 0, "name bytes");
  fuzz::Check(record.Uses == (bytes[38] | bytes[39] << 8), "uses");
  fuzz::Check(record.LastUsed.Year == (bytes[40] | bytes[41] << 8), "year");
  fuzz::Check(record.LastUsed.DayOfWeek == (bytes[46] | bytes[47] << 8), "day of week");
  const uint32_t minutes =
      static_cast<uint32_t>(bytes[48]) | static_cast<uint32_t>(bytes[49]) << 8 |
      static_cast<uint32_t>(bytes[50]) << 16 | static_cast<uint32_t>(bytes[51]) << 24;
  fuzz::Check(record.TotalMinutes == static_cast<int32_t>(minutes), "total minutes");

  DoorRecordBytes expected = bytes;
  expected[0] = static_cast<uint8_t>(length);
  const DoorRecordBytes again = usage::EncodeDoorRecord(record);
  fuzz::Check(again == expected, "encoding what was decoded changes the record");

  // A record whose name is replaced keeps every other byte: the purge's rewrite.
  usage::DoorUsageRecord renamed = record;
  renamed.DoorName = usage::kDeletedName;
  const DoorRecordBytes purged = usage::EncodeDoorRecord(renamed);
  fuzz::Check(purged[0] == 9 && std::memcmp(&purged[1], "<deleted>", 9) == 0, "purged name");
  fuzz::Check(std::memcmp(&purged[10], &bytes[10], 42) == 0, "purge changed other bytes");
  return 0;
}
