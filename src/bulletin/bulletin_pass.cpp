#include "bulletin/bulletin_pass.h"

#include <optional>
#include <string>
#include <vector>

#include "run/console_screens.h"
#include "bulletin/ansi_layout.h"
#include "bulletin/ascii_layout.h"
#include "bulletin/day_number.h"
#include "bulletin/record_ageing.h"
#include "bulletin/record_fields.h"
#include "platform/dos_error.h"
#include "share/io_result.h"
#include "share/pstring.h"
#include "share/record_file.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "share/text_file.h"
#include "usage/door_data_locks.h"
#include "usage/door_record.h"

namespace korvel::bulletin {
namespace {

// The data file is shared deny-none, so other nodes update records during a pass.
constexpr uint16_t kDataAccess = share::kAccessReadWrite;
constexpr uint16_t kDataSharing = share::kShareDenyNone;
constexpr uint16_t kBulletinAccess = share::kAccessWrite;
constexpr uint16_t kBulletinSharing = share::kShareDenyReadWrite;

constexpr const char* kOpenDataFailed = "ERROR: Unable to open Door Data File";
constexpr const char* kReadLockFailed = "ERROR: Reading Door Data File";
constexpr const char* kWriteLockFailed = "ERROR: Writing Door Data File";

struct PassLayout {
  std::vector<std::string> (*PageHeader)(uint32_t pageNumber, uint32_t pageCount,
                                         std::string_view boardName);
  std::string (*RecordRow)(const RecordFields& fields);
  std::vector<std::string> (*PageFooter)();
  const char* ClosingLine;  // written after the last page; nullptr for none
  const char* CreateFailed;
  const char* LockFailed;
  const char* WriteFailed;
};

constexpr PassLayout kAsciiLayout{AsciiPageHeader,
                                  AsciiRecordRow,
                                  AsciiPageFooter,
                                  nullptr,
                                  "ERROR: Unable to create ASCII Bulletin!",
                                  "ERROR: Unable to lock ASCII Bulletin!",
                                  "ERROR: Unable to write ASCII Bulletin!"};

constexpr PassLayout kAnsiLayout{AnsiPageHeader,
                                 AnsiRecordRow,
                                 AnsiPageFooter,
                                 kAnsiClosingLine,
                                 "ERROR: Unable to create ANSI Bulletin!",
                                 "ERROR: Unable to lock ANSI Bulletin!",
                                 "ERROR: Unable to write ANSI Bulletin!"};

// A bulletin line that does not reach the file (a full disk) would leave callers a cut-short
// bulletin after a run that says nothing, so it ends the run on the file error screen. Text
// reaches the file 128 bytes at a time, so the write that fails is the one that fills the
// buffer, or the close.
void WriteBulletinLine(share::TextFile& bulletin, std::string_view line,
                       const PassLayout& layout) {
  share::WriteLine(bulletin, Cut(line));
  if (share::IoResult() != 0) run::ShowFileError(layout.WriteFailed);
}

void WriteLines(share::TextFile& bulletin, const std::vector<std::string>& lines,
                const PassLayout& layout) {
  for (const std::string& line : lines) WriteBulletinLine(bulletin, line, layout);
}

uint32_t PageCountFor(uint32_t recordCount) {
  uint32_t full = recordCount / kRowsPerPage;
  return full * kRowsPerPage < recordCount ? full + 1 : full;
}

uint16_t LockRecord(share::RecordFile& data, uint32_t n) {
  return usage::LockDoorRecord(share::FileHandle(data), n);
}

// An unlock that fails may have let another node at the record during the transfer.
void UnlockRecord(share::RecordFile& data, uint32_t n, const char* failMessage) {
  if (usage::UnlockDoorRecord(share::FileHandle(data), n) != 0) run::ShowFileError(failMessage);
}

void SeekTo(share::RecordFile& data, uint32_t n, const char* failMessage) {
  share::SeekRecord(data, n);
  if (share::IoResult() != 0) run::ShowFileError(failMessage);
}

// Reads the record at the position, whose region is held: 0 when whole, otherwise the I/O
// result, which WholeRecordRead judges once the region is let go.
uint16_t ReadAtPosition(share::RecordFile& data, usage::DoorRecordBytes& bytes) {
  return share::ReadRecord(data, bytes.data()) ? platform::kDosOk : share::IoResult();
}

// False for a trailing fragment, which is no whole record. A read that failed is never taken
// for the end of the data: the record would be missing from the bulletin and from the purge,
// so the run ends with `failMessage`.
bool WholeRecordRead(uint16_t code, const char* failMessage) {
  if (code == platform::kDosOk) return true;
  if (!share::IsShortRecord(code)) run::ShowFileError(failMessage);
  return false;
}

// Whether record n is in the data file now; a size that cannot be read ends the run.
bool HasRecordNow(share::RecordFile& data, uint32_t n, uint32_t& knownCount) {
  const bool has = share::HasRecord(data, n, knownCount);
  if (share::IoResult() != 0) run::ShowFileError(kReadLockFailed);
  return has;
}

// Marks record n "<deleted>". The lock is not held since the record was read for its row,
// so another node may have recorded a use in between: the record is read again under the
// lock and marked only when it is still the one that was aged, or already a deleted slot.
// A rewrite that fails ends the run: a run that says nothing must have purged what it shows.
// True when the record was written.
bool PurgeRecord(share::RecordFile& data, uint32_t n, const usage::DoorRecordBytes& aged) {
  SeekTo(data, n, kWriteLockFailed);
  if (LockRecord(data, n) != 0) run::ShowFileError(kWriteLockFailed);
  usage::DoorRecordBytes current{};
  const uint16_t readCode = ReadAtPosition(data, current);
  bool written = false;
  uint16_t writeCode = platform::kDosOk;
  usage::DoorUsageRecord record = usage::DecodeDoorRecord(current);
  if (readCode == platform::kDosOk &&
      (current == aged || record.DoorName == usage::kDeletedName)) {
    record.DoorName = usage::kDeletedName;
    usage::DoorRecordBytes bytes = usage::EncodeDoorRecord(record);
    share::SeekRecord(data, n);
    writeCode = share::IoResult();
    if (writeCode == platform::kDosOk && !share::WriteRecord(data, bytes.data()))
      writeCode = share::IoResult();
    written = true;
  }
  // The region is let go before any error screen, so no other node waits on it meanwhile.
  UnlockRecord(data, n, kWriteLockFailed);
  WholeRecordRead(readCode, kReadLockFailed);
  if (writeCode != platform::kDosOk) run::ShowFileError(kWriteLockFailed);
  return written;
}

// Reads record n, ages it, writes its row and purges it when due. A record that is not whole
// (a trailing fragment) is skipped: false. `wrote` is set when the record was rewritten.
bool RecordStep(share::RecordFile& data, share::TextFile& bulletin, uint32_t n,
                const BulletinSettings& settings, const PassLayout& layout, bool& wrote) {
  SeekTo(data, n, kReadLockFailed);
  if (LockRecord(data, n) != 0) run::ShowFileError(kReadLockFailed);
  usage::DoorRecordBytes read{};
  const uint16_t readCode = ReadAtPosition(data, read);
  UnlockRecord(data, n, kReadLockFailed);
  if (!WholeRecordRead(readCode, kReadLockFailed)) return false;

  usage::DoorUsageRecord record = usage::DecodeDoorRecord(read);
  RecordAgeing ageing =
      AgeRecord(record, TodayNumber(), settings.OldDays, settings.PurgeDays);
  if (ageing.Purged) record.DoorName = usage::kDeletedName;
  WriteBulletinLine(bulletin, layout.RecordRow(MakeRecordFields(record, ageing.Old)), layout);
  if (ageing.Purged && PurgeRecord(data, n, read)) wrote = true;
  return true;
}

// One pass over KORVEL.DAT, writing one bulletin. The ASCII pass works out the page count
// from the records at its start; the ANSI pass shows the same count. Returns the count.
uint32_t RunPass(const std::string& bulletinName, const PassLayout& layout,
                 const BulletinSettings& settings, std::optional<uint32_t> knownPageCount) {
  share::RecordFile data{};
  if (!share::OpenSharedFile(data, usage::kDoorDataFileName, usage::kDoorRecordSize,
                             kDataAccess, kDataSharing)) {
    run::ShowFileError(kOpenDataFailed);
  }
  uint32_t pageCount = knownPageCount ? *knownPageCount : PageCountFor(share::RecordCount(data));
  if (share::IoResult() != 0) run::ShowFileError(kReadLockFailed);

  share::TextFile bulletin{};
  if (!share::CreateSharedText(bulletin, bulletinName, kBulletinAccess, kBulletinSharing)) {
    run::ShowFileError(layout.CreateFailed);
  }
  if (share::LockTextFile(bulletin) != 0) run::ShowFileError(layout.LockFailed);

  uint32_t pageNumber = 1;
  uint32_t recordNumber = 0;
  uint32_t knownCount = 0;
  bool wrote = false;  // a record purged
  // The end of the data is judged by the file's size at each test, so records that other
  // nodes append meanwhile are listed too.
  for (;;) {
    WriteLines(bulletin, layout.PageHeader(pageNumber, pageCount, settings.BoardName), layout);
    int rows = 0;
    while (rows < kRowsPerPage && HasRecordNow(data, recordNumber, knownCount)) {
      if (RecordStep(data, bulletin, recordNumber++, settings, layout, wrote)) ++rows;
    }
    WriteLines(bulletin, layout.PageFooter(), layout);
    if (!HasRecordNow(data, recordNumber, knownCount)) break;
    ++pageNumber;
  }

  // A close that fails may mean that a purge never reached the file, or that a lock was lost.
  share::CloseRecordFile(data);
  if (share::IoResult() != 0) run::ShowFileError(wrote ? kWriteLockFailed : kReadLockFailed);
  if (layout.ClosingLine != nullptr) WriteBulletinLine(bulletin, layout.ClosingLine, layout);
  const uint16_t unlocked = share::UnlockTextFile(bulletin);
  share::CloseText(bulletin);
  if (share::IoResult() != 0 || unlocked != 0) run::ShowFileError(layout.WriteFailed);
  return pageCount;
}

}  // namespace

void WriteBulletins(std::string_view bulletinBase, const BulletinSettings& settings) {
  const std::string base(bulletinBase);
  const std::string asciiName = Cut(base + ".BBS");
  const std::string ansiName = Cut(base + ".ANS");

  uint32_t pageCount = RunPass(asciiName, kAsciiLayout, settings, std::nullopt);
  RunPass(ansiName, kAnsiLayout, settings, pageCount);
}

}  // namespace korvel::bulletin
