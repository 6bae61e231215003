// The most records KORVEL.DAT may hold. A board lists every record in its bulletins, fifteen to
// a page, and the page numbers they show have at most five digits: 99,999 pages hold 1,499,985
// records (77,999,220 bytes). A larger file is no board's: most likely a file cut to a huge
// size, or sparse, whose bulletins would fill the disk. Runs and the check refuse it before
// anything is written.
//
// The bound lies well inside the two that every record must meet anyway: a record number is a
// signed 32-bit number, and a record's bytes lie within the 4 GiB that a DOS file offset
// reaches.
#pragma once
#include <cstdint>
#include <string>

#include "usage/door_record.h"

namespace korvel::usage {

constexpr uint32_t kMostDoorPages = 99999;
constexpr uint32_t kDoorRowsPerPage = 15;
constexpr uint32_t kMostDoorRecords = kMostDoorPages * kDoorRowsPerPage;

static_assert(kMostDoorRecords <= uint32_t{INT32_MAX}, "record numbers are signed 32-bit");
static_assert(uint64_t{kMostDoorRecords} * kDoorRecordSize <= UINT32_MAX,
              "a DOS file offset reaches every record");

// Whether a file of `recordCount` whole records holds more than the bound.
inline bool BeyondDoorDataBound(uint64_t recordCount) { return recordCount > kMostDoorRecords; }

// The host's reason for a run's refusal of a file beyond the bound, for the standard error line.
std::string BeyondBoundReason();
// ... and of a new door that a file holding kMostDoorRecords records has no room for.
std::string FullAtBoundReason();
// The bound in words: "1,499,985 records (99,999 pages of 15)".
std::string DoorDataBoundText();

}  // namespace korvel::usage
