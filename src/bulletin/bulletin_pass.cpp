#include "bulletin/bulletin_pass.h"

#include <string>
#include <vector>

#include "bulletin/ansi_layout.h"
#include "bulletin/ascii_layout.h"
#include "bulletin/bulletin_messages.h"
#include "bulletin/bulletin_names.h"
#include "bulletin/day_number.h"
#include "bulletin/html_page.h"
#include "bulletin/record_ageing.h"
#include "bulletin/record_fields.h"
#include "platform/dos_error.h"
#include "platform/dos_name.h"
#include "platform/file_failure.h"
#include "platform/whole_file_replace.h"
#include "run/console_screens.h"
#include "share/io_result.h"
#include "share/pstring.h"
#include "share/record_file.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "share/text_file.h"
#include "share/written_files.h"
#include "usage/door_data_bound.h"
#include "usage/door_data_file.h"
#include "usage/door_data_locks.h"
#include "usage/door_record.h"
#include "usage/door_record_span.h"

namespace korvel::bulletin {
namespace {

// The data file is shared deny-none, so other nodes update records during a pass.
constexpr uint16_t kDataAccess = share::kAccessReadWrite;
constexpr uint16_t kDataSharing = share::kShareDenyNone;
constexpr uint16_t kBulletinAccess = share::kAccessWrite;
constexpr uint16_t kBulletinSharing = share::kShareDenyReadWrite;

constexpr const char* kOpenDataFailed = "ERROR: Unable to open Door Data File";
// The door data file's own message, a literal: its text ends with its zero.
constexpr const char* kReadLockFailed = usage::kDoorDataReadFailed.data();
constexpr const char* kWriteLockFailed = "ERROR: Writing Door Data File";

struct PassLayout {
  std::vector<std::string> (*PageHeader)(uint32_t pageNumber, uint32_t pageCount,
                                         std::string_view boardName);
  std::string (*RecordRow)(const RecordFields& fields);
  std::vector<std::string> (*PageFooter)();
  const char* ClosingLine;  // written after the last page; nullptr for none
  BulletinMessages Messages;
};

constexpr PassLayout kAsciiLayout{AsciiPageHeader, AsciiRecordRow, AsciiPageFooter, nullptr,
                                  kAsciiMessages};

constexpr PassLayout kAnsiLayout{AnsiPageHeader, AnsiRecordRow, AnsiPageFooter, kAnsiClosingLine,
                                 kAnsiMessages};

static_assert(kRowsPerPage == usage::kDoorRowsPerPage);

uint32_t PageCountFor(uint32_t recordCount) {
  uint32_t full = recordCount / kRowsPerPage;
  return full * kRowsPerPage < recordCount ? full + 1 : full;
}

}  // namespace

uint32_t PagesWritten(uint32_t recordCount) {
  const uint32_t pages = PageCountFor(recordCount);
  return pages == 0 ? 1 : pages;
}

namespace {

// One bulletin of the pass: its file, created and locked before the pass, and whether lines
// still go to it.
struct Bulletin {
  const PassLayout* Layout;
  share::TextFile File{};
  bool Created = false;  // and locked: unlocked and closed after the pass
  bool Writing = false;  // no failure yet
};

// The pass over KORVEL.DAT that writes both bulletins, row by row from the same read of each
// record. A failure of one bulletin (not created, not locked, a line that does not reach the
// file) stops only that bulletin: the other is finished, and the run then ends on the screen
// of the first failure, so no bulletin is left cut short that could have been written whole.
struct Pass {
  const BulletinSettings& Settings;
  share::RecordFile Data{};
  Bulletin Ascii{&kAsciiLayout};
  Bulletin Ansi{&kAnsiLayout};
  // The records read last, from record SpanFirst on.
  std::vector<usage::DoorRecordBytes> Span{};
  uint32_t SpanFirst = 0;
  const char* FirstFailure = nullptr;
  // The host's account of it, which later operations of the pass may change or forget.
  platform::FileFailure FirstHostFailure{};
  // The data file grew beyond the bound during the pass: nothing after that is listed.
  bool Overgrown = false;
  // The web page's parts, gathered as the bulletins are written, when there is a page.
  HtmlReport Page{};

  bool MakesPage() const { return !Settings.HtmlPagePath.empty(); }

  void Note(const char* message) {
    if (FirstFailure != nullptr) return;
    FirstFailure = message;
    FirstHostFailure = platform::LastFileFailure();
  }

  [[noreturn]] void ShowFirstFailure() {
    if (!FirstHostFailure.HostPath.empty())
      platform::NoteFileFailure(FirstHostFailure.HostPath, FirstHostFailure.Reason);
    run::ShowFileError(FirstFailure);
  }

  // A failure of the data file ends the run at once; an earlier failure of a bulletin is the
  // one that the screen shows.
  [[noreturn]] void Fatal(const char* message) {
    if (FirstFailure != nullptr) ShowFirstFailure();
    run::ShowFileError(message);
  }

  // A bulletin line that does not reach the file (a full disk) would leave callers a
  // cut-short bulletin after a run that says nothing, so it ends the run on the file error
  // screen, once the other bulletin is written. Text reaches the file a buffer at a time
  // (share::kTextWriteGather), so the write that fails is the one that fills the buffer, or
  // the flush before the unlock.
  void WriteLine(Bulletin& bulletin, std::string_view line) {
    if (!bulletin.Writing) return;
    const std::string written = Truncated(line);
    share::WriteLine(bulletin.File, written);
    if (share::IoResult() != 0) {
      bulletin.Writing = false;
      Note(bulletin.Layout->Messages.WriteFailed);
      return;
    }
    if (MakesPage() && &bulletin == &Ansi) Page.AnsiLines.push_back(written);
  }

  void WriteLines(Bulletin& bulletin, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) WriteLine(bulletin, line);
  }

  // Creates and locks the bulletin; false, with the failure noted, when either fails.
  bool Claim(Bulletin& bulletin, const std::string& name) {
    if (!share::CreateSharedText(bulletin.File, name, kBulletinAccess, kBulletinSharing)) {
      share::IoResult();
      Note(bulletin.Layout->Messages.CreateFailed);
      return false;
    }
    if (share::LockTextFile(bulletin.File) != 0) {
      Note(bulletin.Layout->Messages.LockFailed);
      // Closed at once: nothing of this run will reach it, and no other node need wait on it.
      share::CloseText(bulletin.File);
      share::IoResult();
      return false;
    }
    bulletin.Created = bulletin.Writing = true;
    return true;
  }

  void Release(Bulletin& bulletin) {
    if (!bulletin.Created) return;
    const bool complete = bulletin.Writing;
    // The end of the text goes out while the lock is held: the unlock then sends the whole
    // bulletin to the server, and the close has nothing left to write and sync.
    uint16_t flushed = 0;
    if (complete) {
      share::FlushText(bulletin.File);
      flushed = share::IoResult();
    }
    const uint16_t unlocked = share::UnlockTextFile(bulletin.File);
    share::CloseText(bulletin.File);
    if ((share::IoResult() != 0 || unlocked != 0 || flushed != 0) && complete)
      Note(bulletin.Layout->Messages.WriteFailed);
  }

  uint16_t LockRecord(uint32_t n) { return usage::LockDoorRecord(share::FileHandle(Data), n); }

  // An unlock that fails may have let another node at the record during the transfer.
  void UnlockRecord(uint32_t n, const char* failMessage) {
    if (usage::UnlockDoorRecord(share::FileHandle(Data), n) != 0) Fatal(failMessage);
  }

  void SeekTo(uint32_t n, const char* failMessage) {
    share::SeekRecord(Data, n);
    if (share::IoResult() != 0) Fatal(failMessage);
  }

  // Reads the record at the position, whose region is held: 0 when whole, otherwise the I/O
  // result, which WholeRecordRead judges once the region is let go.
  uint16_t ReadAtPosition(usage::DoorRecordBytes& bytes) {
    return share::ReadRecord(Data, bytes.data()) ? platform::kDosOk : share::IoResult();
  }

  // False for a trailing fragment, which is no whole record. A read that failed is never
  // taken for the end of the data: the record would be missing from the bulletins and from
  // the purge, so the run ends with `failMessage`.
  bool WholeRecordRead(uint16_t code, const char* failMessage) {
    if (code == platform::kDosOk) return true;
    if (!share::IsShortRecord(code)) Fatal(failMessage);
    return false;
  }

  // Whether record n is in the data file now; a size that cannot be read ends the run. A size
  // beyond the bound, of a file grown so meanwhile, ends the data there: the bulletins are
  // finished with the records known before, and the run ends on the data file's screen.
  bool HasRecordNow(uint32_t n, uint32_t& knownCount) {
    if (Overgrown) return false;
    const uint32_t known = knownCount;
    const bool has = share::HasRecord(Data, n, knownCount);
    if (share::IoResult() != 0) Fatal(kReadLockFailed);
    if (usage::BeyondDoorDataBound(knownCount)) {
      Overgrown = true;
      knownCount = known;
      return false;
    }
    return has;
  }

  // The data file's screen, with the file and the bound on the standard error line.
  void NoteBeyondBound(const std::string& reason) {
    platform::NoteFileFailure(platform::HostPath(usage::kDoorDataFileName), reason, true);
    Note(kOpenDataFailed);
  }

  // Marks record n "<deleted>". The lock is not held since the record was read for its
  // rows, so another node may have recorded a use in between: the record is read again under
  // the lock and marked only when it is still the one that was aged, or already a deleted
  // slot. A rewrite that fails ends the run: a run that says nothing must have purged what it
  // shows. True when the record was written.
  bool PurgeRecord(uint32_t n, const usage::DoorRecordBytes& aged) {
    SeekTo(n, kWriteLockFailed);
    if (LockRecord(n) != 0) Fatal(kWriteLockFailed);
    usage::DoorRecordBytes current{};
    const uint16_t readCode = ReadAtPosition(current);
    bool written = false;
    uint16_t writeCode = platform::kDosOk;
    usage::DoorUsageRecord record = usage::DecodeDoorRecord(current);
    if (readCode == platform::kDosOk &&
        (current == aged || record.DoorName == usage::kDeletedName)) {
      record.DoorName = usage::kDeletedName;
      usage::DoorRecordBytes bytes = usage::EncodeDoorRecord(record);
      share::SeekRecord(Data, n);
      writeCode = share::IoResult();
      if (writeCode == platform::kDosOk && !share::WriteRecord(Data, bytes.data()))
        writeCode = share::IoResult();
      written = true;
    }
    // The region is let go before any error screen, so no other node waits on it meanwhile.
    UnlockRecord(n, kWriteLockFailed);
    WholeRecordRead(readCode, kReadLockFailed);
    if (writeCode != platform::kDosOk) Fatal(kWriteLockFailed);
    return written;
  }

  // Record n as the span read last holds it; a new span is read from n (under one shared
  // lock: the read changes nothing, so other nodes' reads of it go on) once n lies past it.
  // Nothing for a trailing fragment, which is no whole record.
  const usage::DoorRecordBytes* RecordAt(uint32_t n, uint32_t knownCount) {
    if (n < SpanFirst || n - SpanFirst >= Span.size()) {
      SpanFirst = n;
      if (usage::ReadDoorRecordSpan(Data, n, knownCount - n, Span) != 0) Fatal(kReadLockFailed);
      if (Span.empty()) return nullptr;
    }
    return &Span[n - SpanFirst];
  }

  // Ages record n, writes its row to both bulletins and purges it when due. A record that is
  // not whole (a trailing fragment) is skipped: false. `wrote` is set when the record was
  // rewritten.
  bool RecordStep(uint32_t n, uint32_t knownCount, bool& wrote) {
    const usage::DoorRecordBytes* read = RecordAt(n, knownCount);
    if (read == nullptr) return false;

    usage::DoorUsageRecord record = usage::DecodeDoorRecord(*read);
    RecordAgeing ageing = AgeRecord(record, TodayNumber(), Settings.OldDays, Settings.PurgeDays);
    if (ageing.Purged) record.DoorName = usage::kDeletedName;
    const RecordFields fields = MakeRecordFields(record, ageing.Old);
    for (Bulletin* bulletin : {&Ascii, &Ansi})
      if (bulletin->Writing) WriteLine(*bulletin, bulletin->Layout->RecordRow(fields));
    // The chart shows the doors that the bulletins list, not the deleted slots.
    if (MakesPage() && !record.DoorName.empty() && record.DoorName != usage::kDeletedName)
      Page.Doors.push_back({record.DoorName, record.Uses, record.TotalMinutes});
    if (ageing.Purged && PurgeRecord(n, *read)) wrote = true;
    return true;
  }

  void PageHeaders(uint32_t pageNumber, uint32_t pageCount) {
    for (Bulletin* bulletin : {&Ascii, &Ansi})
      if (bulletin->Writing)
        WriteLines(*bulletin,
                   bulletin->Layout->PageHeader(pageNumber, pageCount, Settings.BoardName));
  }

  void PageFooters() {
    for (Bulletin* bulletin : {&Ascii, &Ansi})
      if (bulletin->Writing) WriteLines(*bulletin, bulletin->Layout->PageFooter());
  }

  // The whole run of the pass. The ASCII bulletin is claimed before the ANSI one on every
  // node, so two nodes never wait for each other's bulletin; both are held until the pass is
  // over. When the ASCII bulletin cannot be created or locked the ANSI one is not touched.
  void Run(const std::string& asciiName, const std::string& ansiName) {
    if (!share::OpenSharedFile(Data, usage::kDoorDataFileName, usage::kDoorRecordSize, kDataAccess,
                               kDataSharing)) {
      run::ShowFileError(kOpenDataFailed);
    }
    const uint32_t recordCount = share::RecordCount(Data);
    if (share::IoResult() != 0) run::ShowFileError(kReadLockFailed);
    // A file beyond the bound is refused before either bulletin is touched.
    if (usage::BeyondDoorDataBound(recordCount)) {
      share::CloseRecordFile(Data);
      share::IoResult();
      NoteBeyondBound(usage::BeyondBoundReason());
      ShowFirstFailure();
    }
    const uint32_t pageCount = PageCountFor(recordCount);

    if (!Claim(Ascii, asciiName)) ShowFirstFailure();
    Claim(Ansi, ansiName);

    uint32_t pageNumber = 1;
    uint32_t recordNumber = 0;
    uint32_t knownCount = 0;
    bool wrote = false;  // a record purged
    // The end of the data is judged by the file's size at each test, so records that other
    // nodes append meanwhile are listed too; a test that has just found the end is not made
    // again for the same record.
    for (;;) {
      PageHeaders(pageNumber, pageCount);
      int rows = 0;
      bool more = true;
      while (rows < kRowsPerPage && (more = HasRecordNow(recordNumber, knownCount))) {
        if (RecordStep(recordNumber, knownCount, wrote)) ++rows;
        ++recordNumber;
      }
      PageFooters();
      if (!more || !HasRecordNow(recordNumber, knownCount)) break;
      ++pageNumber;
    }

    // A close that fails may mean that a purge never reached the file, or that a lock was
    // lost; the bulletins are whole by then and are let go first.
    share::CloseRecordFile(Data);
    const bool dataClosed = share::IoResult() == 0;
    for (Bulletin* bulletin : {&Ascii, &Ansi}) {
      if (bulletin->Layout->ClosingLine != nullptr)
        WriteLine(*bulletin, bulletin->Layout->ClosingLine);
    }
    Release(Ascii);
    Release(Ansi);
    if (!dataClosed) Note(wrote ? kWriteLockFailed : kReadLockFailed);
    if (Overgrown)
      NoteBeyondBound(usage::BeyondBoundReason() +
                      ": it grew so during the bulletins' pass, which lists only the records "
                      "before that");
    if (FirstFailure != nullptr) ShowFirstFailure();
    if (MakesPage()) WritePage();
  }

  // The web page, once both bulletins are whole and let go: written whole, so a web server
  // that reads it meanwhile serves the old page or the new one. A page that cannot be written
  // ends the run on its own screen; the bulletins stay as written.
  void WritePage() {
    Page.BoardName = Settings.BoardName;
    platform::ForgetFileFailure();
    if (platform::ReplaceFileWhole(Settings.HtmlPagePath, HtmlPage(Page)) != platform::kDosOk)
      run::ShowFileError(kHtmlPageWriteFailed);
    share::NoteWritten(Settings.HtmlPagePath);
  }
};

}  // namespace

void WriteBulletins(std::string_view bulletinBase, const BulletinSettings& settings) {
  RefuseMeetingNames(bulletinBase);
  const BulletinNames names = BulletinNamesFor(bulletinBase);
  Pass pass{settings};
  pass.Run(names.Ascii, names.Ansi);
}

}  // namespace korvel::bulletin
