// Record files: opened at record 0 for whole records of a fixed size, positioned by record
// number, read and written in whole records. Every failure becomes the pending I/O result.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_files.h"
#include "share/io_result.h"

namespace korvel::share {

struct RecordFile {
  std::string Name;  // at most 79 characters
  platform::DosHandle Handle;
  uint16_t RecordSize;
  bool IsOpen;
};

void AssignRecordFile(RecordFile& f, std::string_view name);
// Open the existing file with FileOpenMode; `shared`: take part in sharing.
void OpenRecordFile(RecordFile& f, uint16_t recordSize, bool shared);
// Create the file (an existing one is cut to zero length), open for reading and writing.
void CreateRecordFile(RecordFile& f, uint16_t recordSize, bool shared);
// Create the file only when it does not exist; 80 (file exists) is the result otherwise.
void CreateNewRecordFile(RecordFile& f, uint16_t recordSize, bool shared);
void SeekRecord(RecordFile& f, uint32_t recordNumber);
// Reads one whole record at the position; false (and nothing usable in `record`) when the read
// fails or brings fewer bytes than a record. The I/O result tells the two apart: a record cut
// short by the end of the file is kDiskReadError (IsShortRecord), anything else a failure.
bool ReadRecord(RecordFile& f, uint8_t* record);
// Whether a failed ReadRecord's code is the end of the file, not a failure of the host.
inline bool IsShortRecord(uint16_t code) { return code == kDiskReadError; }
// Reads up to `count` whole records at the position in one transfer into `records` (room for
// `count` records); the number of whole records read: fewer at the end of the file, and never
// more than one transfer's 65,535 bytes hold. A transfer refused by another node's mandatory lock
// is not retried: the I/O result is then kLockViolation and nothing was read, so that the caller
// can go on record by record instead.
uint32_t ReadRecords(RecordFile& f, uint8_t* records, uint32_t count);
bool WriteRecord(RecordFile& f, const uint8_t* record);
// The number of whole records in the file now.
uint32_t RecordCount(RecordFile& f);
// Whether record `recordNumber` is in the file now. `knownCount` holds the count read last
// (0 at first): the size is read again only when that count is reached, so records that other
// programs append meanwhile are still seen.
bool HasRecord(RecordFile& f, uint32_t recordNumber, uint32_t& knownCount);
void CloseRecordFile(RecordFile& f);

platform::DosHandle FileHandle(const RecordFile& f);

}  // namespace korvel::share
