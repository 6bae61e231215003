#include "usage/door_data_file.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/dos_name.h"
#include "platform/file_failure.h"
#include "platform/system_services.h"
#include "run/console_screens.h"
#include "share/io_result.h"
#include "share/pstring.h"
#include "share/record_file.h"
#include "share/shared_open.h"
#include "usage/door_data_bound.h"
#include "usage/door_data_locks.h"
#include "usage/door_record.h"
#include "usage/door_record_span.h"
#include "usage/door_slot.h"
#include "usage/door_use.h"

namespace korvel::usage {
namespace {

constexpr std::string_view kOpenFailed = kDoorDataOpenFailed;
constexpr std::string_view kLockFailed = kDoorDataReadFailed;
constexpr std::string_view kCreateFailed = kDoorDataCreateFailed;
constexpr std::string_view kWriteFailed = kDoorDataWriteFailed;

// One use to be added: the name (at most 37 characters), the date read once for it, and its
// minutes.
struct DoorUse {
  std::string Name;
  platform::DosDate Date;
  int16_t Minutes;
};

// Ends the run on the file error screen. The file is closed first, which releases every lock
// it holds, so that no other node waits on them while the screen counts down.
[[noreturn]] void Fail(share::RecordFile& f, std::string_view message) {
  share::CloseRecordFile(f);
  share::IoResult();
  run::ShowFileError(message);
}

// Ends the run on the open's screen for a file that holds more records than a board's can:
// the standard error line names the file and the bound.
[[noreturn]] void RefuseBeyondBound(share::RecordFile& f, const std::string& reason) {
  share::CloseRecordFile(f);
  share::IoResult();
  platform::NoteFileFailure(platform::HostPath(kDoorDataFileName), reason, true);
  run::ShowFileError(kOpenFailed);
}

void LockRecord(share::RecordFile& f, uint32_t recordNumber, std::string_view failMessage) {
  if (LockDoorRecord(share::FileHandle(f), recordNumber) != 0) Fail(f, failMessage);
}

// An unlock that fails may have let another node at the record before the transfer was done.
void UnlockRecord(share::RecordFile& f, uint32_t recordNumber, std::string_view failMessage) {
  if (UnlockDoorRecord(share::FileHandle(f), recordNumber) != 0) Fail(f, failMessage);
}

// Whether record `recordNumber` is in the file now; a size that cannot be read ends the run,
// since the end of the file would be guessed, and so does a file grown beyond the bound.
bool HasRecordNow(share::RecordFile& f, uint32_t recordNumber, uint32_t& knownCount) {
  const bool has = share::HasRecord(f, recordNumber, knownCount);
  if (share::IoResult() != 0) Fail(f, kLockFailed);
  if (BeyondDoorDataBound(knownCount)) RefuseBeyondBound(f, BeyondBoundReason());
  return has;
}

uint32_t RecordCountNow(share::RecordFile& f) {
  const uint32_t count = share::RecordCount(f);
  if (share::IoResult() != 0) Fail(f, kLockFailed);
  if (BeyondDoorDataBound(count)) RefuseBeyondBound(f, BeyondBoundReason());
  return count;
}

// Reads a record whose region is held. Nothing when it brings less than a whole record (a
// trailing fragment): such a record is neither a match nor a free slot, and is never written
// back. A read that fails ends the run: the record might be the door's, which would then be
// added a second time.
std::optional<DoorUsageRecord> ReadRecordAt(share::RecordFile& f, uint32_t recordNumber) {
  share::SeekRecord(f, recordNumber);
  if (share::IoResult() != 0) Fail(f, kLockFailed);
  DoorRecordBytes bytes{};
  if (!share::ReadRecord(f, bytes.data())) {
    if (!share::IsShortRecord(share::IoResult())) Fail(f, kLockFailed);
    return std::nullopt;
  }
  return DecodeDoorRecord(bytes);
}

// Writes a record whose region is held. A write that fails (a full disk) would lose the use
// without a word, so it ends the run on the file error screen.
void WriteRecordAt(share::RecordFile& f, uint32_t recordNumber, const DoorUsageRecord& record) {
  share::SeekRecord(f, recordNumber);
  if (share::IoResult() != 0) Fail(f, kWriteFailed);
  const DoorRecordBytes bytes = EncodeDoorRecord(record);
  if (!share::WriteRecord(f, bytes.data())) Fail(f, kWriteFailed);
}

// The close after the write: one that fails may mean the record never reached the file.
void CloseWritten(share::RecordFile& f) {
  share::CloseRecordFile(f);
  if (share::IoResult() != 0) run::ShowFileError(kWriteFailed);
}

LastUsedDate LastUsedOf(const platform::DosDate& date) {
  return LastUsedDate{date.Year, date.Month, date.Day, date.DayOfWeek};
}

void AddUse(DoorUsageRecord& record, const DoorUse& use) {
  usage::AddUse(record, LastUsedOf(use.Date), use.Minutes);
}

// A door's first record; a reused slot keeps the bytes of its name field past the new name.
DoorUsageRecord NewRecord(const DoorUse& use,
                          const std::array<uint8_t, kDoorNameCapacity>& nameField) {
  return NewDoorRecord(use.Name, LastUsedOf(use.Date), use.Minutes, nameField);
}

// The file did not exist: create it, unless another node has just done so, and write the
// door as record 0. False when the file turned out to exist already, or when another node
// wrote its record 0 first: the use then goes through the existing file.
bool RecordInNewFile(const DoorUse& use) {
  share::RecordFile f{};
  switch (share::CreateNewSharedFile(f, kDoorDataFileName, kDoorRecordSize, share::kAccessWrite,
                                     share::kShareDenyNone)) {
    case share::CreateNewOutcome::Exists:
      return false;
    case share::CreateNewOutcome::Failed:
      run::ShowFileError(kCreateFailed);
    case share::CreateNewOutcome::Created:
      break;
  }
  LockRecord(f, 0, kWriteFailed);
  const bool stillEmpty = RecordCountNow(f) == 0;
  if (stillEmpty) WriteRecordAt(f, 0, NewRecord(use, {}));
  UnlockRecord(f, 0, kWriteFailed);
  CloseWritten(f);
  return stillEmpty;
}

// The file exists: update the door's first record, or put the door in the first deleted slot
// or at the end. The search reads the records in spans, each under a shared lock, so that
// nodes searching at once do not wait for each other; the record that is written is read again
// under an exclusive lock held until the write (another node may have changed it since the search
// saw it), and a chosen slot or end position is checked again under that lock, so a use
// recorded at the same moment on another node is never lost and no two nodes fill the same
// place. A door that is not found is searched for once more, and added, under the
// new-door lock: without it a door could be added twice, as the bulletin pass may free a slot
// behind one node's search, and another node adding the same door could take that slot while
// the first takes a later one.
//
// The first look at the file's size refuses a file beyond the bound, before any record is
// locked or written; so does a later look that finds it grown so far.
//
// `f` is the file opened already, or closed: it is opened here.
void RecordInExistingFile(const DoorUse& use, share::RecordFile& f) {
  if (!f.IsOpen && !share::OpenSharedFile(f, kDoorDataFileName, kDoorRecordSize,
                                          share::kAccessReadWrite, share::kShareDenyNone))
    run::ShowFileError(kOpenFailed);

  bool addingDoor = false;
  // After the write of `recordNumber`: its region, the new-door lock and the file let go.
  auto finish = [&f, &addingDoor](uint32_t recordNumber) {
    UnlockRecord(f, recordNumber, kWriteFailed);
    if (addingDoor && UnlockNewDoor(share::FileHandle(f)) != 0) Fail(f, kWriteFailed);
    CloseWritten(f);
  };

  uint32_t recordNumber = 0;
  uint32_t count = 0;
  std::vector<DoorRecordBytes> span;
  for (;;) {
    SlotSearch search{use.Name, std::nullopt, std::nullopt};
    while (HasRecordNow(f, recordNumber, count)) {
      if (ReadDoorRecordSpan(f, recordNumber, count - recordNumber, span) != 0)
        Fail(f, kLockFailed);
      if (span.empty()) {
        // A fragment where the size promised a record: neither a match nor a free slot.
        SeeRecord(search, recordNumber++, nullptr);
        continue;
      }
      for (const DoorRecordBytes& bytes : span) {
        const DoorUsageRecord seen = DecodeDoorRecord(bytes);
        if (seen.DoorName != search.Name) {
          SeeRecord(search, recordNumber++, &seen);
          continue;
        }
        // The door's record, as the shared read saw it: read again under the writer's lock.
        LockRecord(f, recordNumber, kLockFailed);
        std::optional<DoorUsageRecord> record = ReadRecordAt(f, recordNumber);
        if (SeeRecord(search, recordNumber, record ? &*record : nullptr)) {
          AddUse(*record, use);
          WriteRecordAt(f, recordNumber, *record);
          finish(recordNumber);
          return;
        }
        // Purged or cut short meanwhile: the search goes on past it, having seen it as it is.
        UnlockRecord(f, recordNumber++, kLockFailed);
      }
    }

    if (!addingDoor) {
      if (LockNewDoor(share::FileHandle(f)) != 0) Fail(f, kLockFailed);
      addingDoor = true;
      recordNumber = 0;
      continue;
    }

    // Not found: claim the first deleted slot, or else the end of the file.
    const SlotChoice choice = ChooseSlot(search, recordNumber);
    const uint32_t target = choice.Record;
    if (!choice.Reused && target >= kMostDoorRecords) RefuseBeyondBound(f, FullAtBoundReason());
    LockRecord(f, target, kLockFailed);
    if (choice.Reused) {
      std::optional<DoorUsageRecord> record = ReadRecordAt(f, target);
      if (record && (IsDeletedSlot(*record) || record->DoorName == use.Name)) {
        // Still free, or a node without the new-door lock has just put this very door there.
        if (IsDeletedSlot(*record)) {
          WriteRecordAt(f, target, NewRecord(use, record->NameField));
        } else {
          AddUse(*record, use);
          WriteRecordAt(f, target, *record);
        }
        finish(target);
        return;
      }
    } else if (RecordCountNow(f) <= target) {
      // Still the end; a trailing fragment that is not a whole record is overwritten.
      WriteRecordAt(f, target, NewRecord(use, {}));
      finish(target);
      return;
    }
    UnlockRecord(f, target, kLockFailed);
    // Another node took the place first: search on from there, for the door itself among the
    // records it may have added, for the next deleted slot, or for the new end.
    recordNumber = choice.Reused ? target + 1 : target;
  }
}

}  // namespace

void RecordDoorUse(std::string_view doorName, int16_t minutes) {
  const DoorUse use{Truncated(doorName, kDoorNameCapacity), platform::GetDate(), minutes};
  // The open tells whether the file is there: no other look for it is made.
  share::RecordFile f{};
  switch (share::OpenSharedFileIfThere(f, kDoorDataFileName, kDoorRecordSize,
                                       share::kAccessReadWrite, share::kShareDenyNone)) {
    case share::OpenOutcome::Failed:
      run::ShowFileError(kOpenFailed);
    case share::OpenOutcome::Missing:
      if (RecordInNewFile(use)) break;
      [[fallthrough]];
    case share::OpenOutcome::Opened:
      RecordInExistingFile(use, f);
      break;
  }
  // Every failure that could lose or double the use has ended the run; nothing else is left
  // pending for the operations that follow.
  share::IoResult();
}

}  // namespace korvel::usage
