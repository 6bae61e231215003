#include "share/shared_open.h"

#include "platform/dos_error.h"
#include "platform/file_failure.h"
#include "platform/file_probe.h"
#include "platform/system_services.h"
#include "share/file_open_mode.h"
#include "share/io_result.h"
#include "share/long_wait.h"

namespace korvel::share {
namespace {

constexpr uint8_t kShareInstalledStatus = 0xFF;

bool IsBusy(uint16_t code) {
  return code == platform::kAccessDenied || code == platform::kGeneralFailure;
}

// One attempt, judged by its own I/O result alone: anything pending from before is read first.
template <typename Attempt>
uint16_t TryOnce(Attempt attempt) {
  IoResult();
  attempt();
  return IoResult();
}

// What a busy attempt waits for: the open of `Name` with `Mode` (a create when `Create`).
struct OpenTarget {
  std::string_view Name;
  uint8_t Mode;
  bool Create;
};

// Up to 60 attempts while the result is busy, a wait of up to one second after each busy
// attempt (the 60th included). A wait that another attempt follows ends as soon as the file
// is free of what refused it; the one after the 60th is followed by none and lasts its
// second, so a file that stays busy is given up after the same minute. A refusal that the
// host calls final (a link the run may not write through) ends the series at once: no other
// open causes it, so no wait can end it. Gives 0 or the code that ended the series.
// A wait of more than a moment is said (long_wait.h), with the process that holds the file.
template <typename Attempt>
uint16_t RetryWhileBusy(const OpenTarget& target, Attempt attempt) {
  LongWait wait;
  for (int made = 1;; ++made) {
    uint16_t code = TryOnce(attempt);
    if (code == platform::kDosOk && made > 1) platform::ForgetFileFailure();
    if (!IsBusy(code) || platform::LastRefusalIsFinal()) {
      EndWait(wait, code == platform::kDosOk);
      return code;
    }
    NoteRefusal(wait, [&] {
      return platform::ProbeSharing(target.Name, target.Mode, target.Create, true);
    });
    if (made >= kOpenAttempts) {
      platform::Delay(kRetryWaitMs);
      EndWait(wait, false);
      return code;
    }
    platform::WaitForOpen(target.Name, target.Mode, target.Create, kRetryWaitMs);
  }
}

// The create-close-reopen of a shared record file: the created file is closed at once and
// opened again with FileOpenMode, the attempts counted afresh.
bool ReopenCreated(RecordFile& f, uint16_t recordSize) {
  TryOnce([&] { CloseRecordFile(f); });
  return RetryWhileBusy({f.Name, FileOpenMode(), false},
                        [&] { OpenRecordFile(f, recordSize, true); }) == platform::kDosOk;
}

}  // namespace

bool ShareInstalled() {
  uint8_t status = 0;
  if (!platform::Services().ShareCheck(status)) return false;
  return status == kShareInstalledStatus;
}

uint8_t ModeByte(uint16_t access, uint16_t sharing) {
  return static_cast<uint8_t>((access | sharing) & 0xFF);
}

bool OpenSharedText(TextFile& f, std::string_view name, uint16_t access, uint16_t sharing) {
  if (ShareInstalled()) {
    AssignSharedText(f, name);
    FileOpenMode() = ModeByte(access, sharing);
    return RetryWhileBusy({f.Name, FileOpenMode(), false}, [&] { OpenTextForReading(f); }) ==
           platform::kDosOk;
  }
  AssignText(f, name);
  return TryOnce([&] { OpenTextForReading(f); }) == platform::kDosOk;
}

bool CreateSharedText(TextFile& f, std::string_view name, uint16_t access, uint16_t sharing) {
  if (ShareInstalled()) {
    AssignSharedText(f, name);
    FileOpenMode() = ModeByte(access, sharing);
    return RetryWhileBusy({f.Name, FileOpenMode(), true}, [&] { OpenTextForWriting(f); }) ==
           platform::kDosOk;
  }
  AssignText(f, name);
  return TryOnce([&] { OpenTextForWriting(f); }) == platform::kDosOk;
}

namespace {

uint16_t OpenSharedRecordFile(RecordFile& f, std::string_view name, uint16_t recordSize,
                              uint16_t access, uint16_t sharing) {
  AssignRecordFile(f, name);
  if (ShareInstalled()) {
    FileOpenMode() = ModeByte(access, sharing);
    return RetryWhileBusy({f.Name, FileOpenMode(), false},
                          [&] { OpenRecordFile(f, recordSize, true); });
  }
  return TryOnce([&] { OpenRecordFile(f, recordSize, false); });
}

}  // namespace

bool OpenSharedFile(RecordFile& f, std::string_view name, uint16_t recordSize, uint16_t access,
                    uint16_t sharing) {
  return OpenSharedRecordFile(f, name, recordSize, access, sharing) == platform::kDosOk;
}

OpenOutcome OpenSharedFileIfThere(RecordFile& f, std::string_view name, uint16_t recordSize,
                                  uint16_t access, uint16_t sharing) {
  switch (OpenSharedRecordFile(f, name, recordSize, access, sharing)) {
    case platform::kDosOk:
      return OpenOutcome::Opened;
    case platform::kFileNotFound:
      platform::ForgetFileFailure();
      return OpenOutcome::Missing;
    default:
      return OpenOutcome::Failed;
  }
}

bool CreateSharedFile(RecordFile& f, std::string_view name, uint16_t recordSize, uint16_t access,
                      uint16_t sharing) {
  AssignRecordFile(f, name);
  if (ShareInstalled()) {
    FileOpenMode() = ModeByte(access, sharing);
    if (RetryWhileBusy({f.Name, FileOpenMode(), true},
                       [&] { CreateRecordFile(f, recordSize, true); }) != platform::kDosOk)
      return false;
    return ReopenCreated(f, recordSize);
  }
  return TryOnce([&] { CreateRecordFile(f, recordSize, false); }) == platform::kDosOk;
}

CreateNewOutcome CreateNewSharedFile(RecordFile& f, std::string_view name, uint16_t recordSize,
                                     uint16_t access, uint16_t sharing) {
  AssignRecordFile(f, name);
  uint16_t code;
  if (ShareInstalled()) {
    FileOpenMode() = ModeByte(access, sharing);
    code = RetryWhileBusy({f.Name, FileOpenMode(), true},
                          [&] { CreateNewRecordFile(f, recordSize, true); });
    if (code == platform::kDosOk)
      return ReopenCreated(f, recordSize) ? CreateNewOutcome::Created : CreateNewOutcome::Failed;
  } else {
    code = TryOnce([&] { CreateNewRecordFile(f, recordSize, false); });
    if (code == platform::kDosOk) return CreateNewOutcome::Created;
  }
  return code == platform::kFileExists ? CreateNewOutcome::Exists : CreateNewOutcome::Failed;
}

}  // namespace korvel::share
