#include "share/record_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/dos_error.h"
#include "platform/system_services.h"
#include "share/file_open_mode.h"
#include "share/io_result.h"
#include "share/long_wait.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "share/written_files.h"

namespace korvel::share {
namespace {

constexpr std::size_t kRecordNameCapacity = 79;
constexpr uint16_t kDefaultRecordSize = 128;
// DOS's "seek error", for a record position beyond what a 32-bit offset can reach.
constexpr uint16_t kSeekError = 25;

using CreateCall = uint16_t (*)(std::string_view, bool, platform::DosHandle&);

void Create(RecordFile& f, uint16_t recordSize, bool shared, CreateCall create) {
  if (f.IsOpen) CloseRecordFile(f);
  platform::DosHandle handle = platform::kNoHandle;
  uint16_t code = create(f.Name, shared, handle);
  if (code != platform::kDosOk) {
    SetIoResult(code);
    return;
  }
  f.Handle = handle;
  f.RecordSize = recordSize;
  f.IsOpen = true;
}

bool CheckOpen(const RecordFile& f) {
  if (f.IsOpen) return true;
  SetIoResult(kFileNotOpen);
  return false;
}

}  // namespace

void AssignRecordFile(RecordFile& f, std::string_view name) {
  f.Name = std::string(name.substr(0, kRecordNameCapacity));
  f.Handle = platform::kNoHandle;
  f.RecordSize = kDefaultRecordSize;
  f.IsOpen = false;
}

void OpenRecordFile(RecordFile& f, uint16_t recordSize, bool shared) {
  if (f.IsOpen) CloseRecordFile(f);
  platform::DosHandle handle = platform::kNoHandle;
  uint16_t code = platform::DosOpen(f.Name, FileOpenMode(), shared, handle);
  if (code != platform::kDosOk) {
    SetIoResult(code);
    return;
  }
  f.Handle = handle;
  f.RecordSize = recordSize;
  f.IsOpen = true;
}

void CreateRecordFile(RecordFile& f, uint16_t recordSize, bool shared) {
  Create(f, recordSize, shared, platform::DosCreate);
}

void CreateNewRecordFile(RecordFile& f, uint16_t recordSize, bool shared) {
  Create(f, recordSize, shared, platform::DosCreateNew);
}

void SeekRecord(RecordFile& f, uint32_t recordNumber) {
  if (!CheckOpen(f)) return;
  uint64_t offset = uint64_t{recordNumber} * f.RecordSize;
  if (offset > std::numeric_limits<uint32_t>::max()) {
    SetIoResult(kSeekError);
    return;
  }
  SetIoResult(platform::DosSeek(f.Handle, static_cast<uint32_t>(offset)));
}

namespace {

// The outcome of a transfer of one record: a DOS failure keeps its code, a transfer of fewer
// bytes than a record fails with `shortCode`.
bool WholeRecord(const RecordFile& f, uint16_t code, uint16_t done, uint16_t shortCode) {
  if (code == platform::kDosOk && done < f.RecordSize) code = shortCode;
  SetIoResult(code);
  return code == platform::kDosOk;
}

// One record's transfer. Where locks are mandatory, a transfer that falls into bytes another
// node holds locked (for another record: record n's region starts at byte n, not at the
// record's own bytes) is refused with 33 for the moment that node holds it. Such a refusal is
// retried as a busy lock is: up to 60 attempts, one second apart, the last wait after the last
// attempt; then the transfer fails with 33.
// A wait of more than a moment is said (long_wait.h); the host is not asked who holds the
// bytes, since the region that refused is another record's.
template <typename Transfer>
uint16_t TransferRecord(Transfer transfer, uint16_t& done) {
  uint16_t code = transfer(done);
  if (code != platform::kLockViolation || !ShareInstalled()) return code;
  LongWait wait;
  for (int made = 1;; ++made) {
    NoteRefusal(wait, {});
    platform::Delay(kRetryWaitMs);
    if (made == kLockAttempts) {
      EndWait(wait, false);
      return code;
    }
    code = transfer(done);
    if (code != platform::kLockViolation) {
      EndWait(wait, code == platform::kDosOk);
      return code;
    }
  }
}

}  // namespace

bool ReadRecord(RecordFile& f, uint8_t* record) {
  if (!CheckOpen(f)) return false;
  uint16_t done = 0;
  uint16_t code = TransferRecord(
      [&](uint16_t& n) { return platform::Transfers().Read(f.Handle, record, f.RecordSize, n); },
      done);
  return WholeRecord(f, code, done, kDiskReadError);
}

uint32_t ReadRecords(RecordFile& f, uint8_t* records, uint32_t count) {
  if (!CheckOpen(f)) return 0;
  if (f.RecordSize == 0 || count == 0) {
    SetIoResult(platform::kDosOk);
    return 0;
  }
  // One DOS transfer moves at most 65,535 bytes.
  const uint32_t most = std::numeric_limits<uint16_t>::max() / f.RecordSize;
  const auto bytes = static_cast<uint16_t>(std::min(count, most) * f.RecordSize);
  uint16_t done = 0;
  const uint16_t code = platform::Transfers().Read(f.Handle, records, bytes, done);
  SetIoResult(code);
  return code == platform::kDosOk ? done / f.RecordSize : 0;
}

bool WriteRecord(RecordFile& f, const uint8_t* record) {
  if (!CheckOpen(f)) return false;
  uint16_t done = 0;
  uint16_t code = TransferRecord(
      [&](uint16_t& n) { return platform::Transfers().Write(f.Handle, record, f.RecordSize, n); },
      done);
  if (done > 0) NoteWritten(f.Name);
  return WholeRecord(f, code, done, kDiskWriteError);
}

bool HasRecord(RecordFile& f, uint32_t recordNumber, uint32_t& knownCount) {
  return recordNumber < knownCount || recordNumber < (knownCount = RecordCount(f));
}

uint32_t RecordCount(RecordFile& f) {
  if (!CheckOpen(f)) return 0;
  uint32_t size = 0;
  uint16_t code = platform::DosFileSize(f.Handle, size);
  if (code != platform::kDosOk) {
    SetIoResult(code);
    return 0;
  }
  if (f.RecordSize == 0) return 0;
  return size / f.RecordSize;
}

void CloseRecordFile(RecordFile& f) {
  if (!CheckOpen(f)) return;
  uint16_t code = platform::DosClose(f.Handle);
  f.IsOpen = false;
  SetIoResult(code);
}

platform::DosHandle FileHandle(const RecordFile& f) { return f.Handle; }

}  // namespace korvel::share
