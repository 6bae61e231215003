/*
 * Works out what a run would do to the door data file, keeping the changes in memory instead of
 * making them. CheckDoorDataFile must come first: it probes the file and its locks and fills the
 * DoorDataState that the other calls share. CheckRecording then takes one counted use at a time
 * and lays the changed record into Changes; CheckDoorDataPlan reports those sums, and
 * CheckBulletinAgeing ages the records as they would then stand. Each walk reads the file again
 * and lays Changes over it, so a later use of a door builds on an earlier one.
 */
#include "check/check_door_data.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "bulletin/bulletin_pass.h"
#include "bulletin/day_number.h"
#include "bulletin/record_ageing.h"
#include "bulletin/record_fields.h"
#include "check/check_files.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/file_probe.h"
#include "platform/host_call_watch.h"
#include "platform/system_services.h"
#include "run/file_exists.h"
#include "usage/door_data_bound.h"
#include "usage/door_data_file.h"
#include "usage/door_data_locks.h"
#include "usage/door_slot.h"
#include "usage/door_use.h"

namespace korvel::check {
namespace {

constexpr std::string_view kTopic = "KORVEL.DAT";
constexpr std::string_view kOpenFailed = usage::kDoorDataOpenFailed;
constexpr std::string_view kReadFailed = usage::kDoorDataReadFailed;
constexpr std::string_view kCreateFailed = usage::kDoorDataCreateFailed;
// The mode of a run's open, handed to CheckSharing to ask whether another process would refuse it;
// the check's own opens go through OpenForCheck and ReadFileForCheck, which read only.
constexpr uint8_t kRunOpenMode = platform::kAccessReadWrite | platform::kShareDenyNone;
// Whole records per read: the most that one read of the DOS services brings.
constexpr uint32_t kRecordsPerRead = 0xFFFF / usage::kDoorRecordSize;

std::string RecordTopic(uint32_t record) { return "record " + std::to_string(record); }

std::string LastUsedText(const usage::LastUsedDate& date) {
  return bulletin::DateText(date.Month, date.Day, date.Year);
}

// A total as the record holds it: a signed number, as the bulletins show it.
std::string MinutesCount(int32_t minutes) {
  // Only exactly 1 takes the singular: 0 gives "0 minutes" and -5 gives "-5 minutes".
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

usage::LastUsedDate Today() {
  const platform::DosDate today = platform::GetDate();
  return {today.Year, today.Month, today.Day, today.DayOfWeek};
}

using RecordVisitor = std::function<bool(uint32_t, const usage::DoorUsageRecord&)>;

// Hands the whole records of the file, from record 0 and at most `count` of them, to `see`
// until it answers false, reading a bounded piece at a time, each read through its own open
// (the check's sharing claim lasts one read). Gives the DOS code of an open or read that
// failed, 0 otherwise.
uint16_t WalkFile(uint32_t count, const RecordVisitor& see) {
  // Both the number of the next record to hand out and, times the record size, the offset of the
  // next read.
  uint32_t n = 0;
  std::string bytes;
  while (n < count) {
    const std::size_t want =
        std::size_t{std::min(count - n, kRecordsPerRead)} * usage::kDoorRecordSize;
    // The offset is computed in 64 bits so that the product cannot wrap before ReadFileForCheck
    // compares it with the 32-bit range of a seek.
    const uint16_t code = ReadFileForCheck(usage::kDoorDataFileName,
                                           uint64_t{n} * usage::kDoorRecordSize, want, bytes);
    if (code != platform::kDosOk) return code;
    // A piece cut short inside a record leaves a tail that fails this test and is dropped, so the
    // visitor sees whole records only.
    for (std::size_t at = 0; at + usage::kDoorRecordSize <= bytes.size();
         at += usage::kDoorRecordSize) {
      usage::DoorRecordBytes raw{};
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), usage::kDoorRecordSize,
                  raw.begin());
      // A visitor's stop gives the same code as a walk to the end; a caller that must tell them
      // apart keeps the answer itself, as WalkRecords does.
      if (!see(n++, usage::DecodeDoorRecord(raw))) return platform::kDosOk;
    }
    // Without this, a file that has shrunk since it was counted would give empty reads, n would
    // stand still and the loop would not end.
    if (bytes.size() < want) break;  // the end of the file came first
  }
  return platform::kDosOk;
}

// The records as a run leaves them so far: the file's, with the call's changes laid over them
// and the records it added after them. Gives the code of a read of the file that failed.
uint16_t WalkRecords(const DoorDataState& state, const RecordVisitor& see) {
  // Carries the visitor's answer out of WalkFile, so that a stop among the file's records also
  // keeps the added ones from being shown.
  bool more = true;
  const uint16_t code =
      WalkFile(state.RecordCount, [&](uint32_t n, const usage::DoorUsageRecord& r) {
        const auto changed = state.Changes.find(n);
        more = see(n, changed == state.Changes.end() ? r : changed->second.After);
        return more;
      });
  // Changes is ordered by record number, so this starts at the first added record: with
  // RecordCount 5 and changes at 2, 5 and 6 it shows 5 and 6, as 2 was already put in place of the
  // file's copy above.
  for (auto at = state.Changes.lower_bound(state.RecordCount); more && at != state.Changes.end();
       ++at)
    more = see(at->first, at->second.After);
  return code;
}

// The last key of Changes is the highest record touched: with 5 records in the file, changes at 2
// and 5 give 6, while a change at 2 alone leaves 5.
uint32_t RecordsAfterTheCall(const DoorDataState& state) {
  uint32_t count = state.RecordCount;
  if (!state.Changes.empty()) count = std::max(count, state.Changes.rbegin()->first + 1);
  return count;
}

// Findings of one kind about single records: the first few get a line each and the rest a
// count, so that the report on a file of any size stays short.
constexpr uint64_t kRecordsListed = 10;

// Count goes on past the listed lines, so it is also the total that the closing line of
// CheckBulletinAgeing gives.
struct RecordFindings {
  Severity Level;
  std::string_view What;  // what the records have in common, for the line of the rest
  uint64_t Count = 0;
};

void AddRecordFinding(CheckReport& report, RecordFindings& findings, uint32_t record,
                      const std::string& text) {
  // The count before the increment is compared: findings 1 to 10 see 0 to 9 and get a line, the
  // eleventh sees 10 and is only counted.
  if (findings.Count++ < kRecordsListed) Add(report, findings.Level, RecordTopic(record), text);
}

// To be called once the walk is over, when Count is final: 13 findings give "and 3 more records",
// 10 or fewer give no line.
void AddUnlistedFindings(CheckReport& report, const RecordFindings& findings) {
  if (findings.Count <= kRecordsListed) return;
  Add(report, findings.Level, kTopic,
      "and " + Plural(findings.Count - kRecordsListed, "more record", "more records") + " " +
          std::string(findings.What) + " (the first " + std::to_string(kRecordsListed) +
          " are listed above)");
}

void ReportReadFailed(CheckReport& report, uint16_t code) {
  if (code != platform::kDosOk)
    Add(report, Severity::Error, kTopic, "a read failed: " + DosCodeText(code));
}

}  // namespace

// Goes from the name to the entry, its sharing, its locks and its size. Every early return leaves
// RecordCount at 0, so later walks read nothing from the file.
DoorDataState CheckDoorDataFile(CheckReport& report) {
  DoorDataState state{};
  state.Directory = platform::CurrentDirectory();
  const std::string name = usage::kDoorDataFileName;
  const std::string watchName = std::string(kTopic) + "\t" + name;
  platform::EntryInfo entry{};
  {
    platform::WatchedHostCall watch(watchName);
    entry = platform::ProbeEntry(name);
    state.Exists = run::FileExists(name);
  }
  // Both answers are needed: something that is there but is no plain file, such as a directory, is
  // not found by the run's search either, and goes on to CheckEntry for its error line.
  if (!state.Exists && entry.Kind == platform::EntryKind::Missing) {
    std::string directory;
    {
      platform::WatchedHostCall watch(watchName);
      state.Creatable = platform::MayCreateIn(name, directory);
    }
    Add(report, Severity::Note, kTopic,
        "not in the current directory " + Quoted(state.Directory) +
            ": a run in this directory "
            "would start a new door data file there" +
            (state.Creatable ? std::string() : ", and this user may not create files there"));
    return state;
  }
  const FileState file = CheckEntry(report, kTopic, name, RunUse::ReadWriteOrCreate);
  if (!state.Exists) return state;
  state.Openable = file.Usable;
  // A hold by another process is a warning and leaves Openable as it is, since a run waits for it
  // to be let go.
  CheckSharing(report, kTopic, name, kRunOpenMode, false, "shows " + Quoted(kOpenFailed));

  // This handle serves the lock probes alone; the records are read later through opens of their
  // own.
  platform::DosHandle handle = platform::kNoHandle;
  const uint16_t code = OpenForCheck(name, handle);
  if (code != platform::kDosOk) {
    Add(report, Severity::Error, kTopic, "cannot be opened for reading: " + DosCodeText(code));
    return state;
  }
  // Stays in 64 bits because nothing has bounded the size yet; it is narrowed to RecordCount after
  // the bound test below. A file of two records and 7 bytes more gives 2 here and 7 in
  // TrailingBytes.
  const uint64_t records = file.Entry.Size / usage::kDoorRecordSize;
  // The regions of every record and of the one a run adds at the end, as one.
  const usage::LockSpan span = usage::DoorRecordsRegion(
      0,
      static_cast<uint32_t>(std::min<uint64_t>(records + 1, UINT32_MAX - usage::kDoorRecordSize)));
  CheckRegion(report, kTopic, handle, span.Offset, span.Length, true,
              "shows " + Quoted(kReadFailed));
  // Stored and not reported here: this lock matters only when a use adds a door, which
  // CheckRecording finds out.
  state.NewDoorBusy = RegionSeenHeld(handle, usage::kNewDoorRegion.Offset,
                                     usage::kNewDoorRegion.Length, true, state.NewDoorHolder);
  {
    platform::WatchedHostCall watch(watchName);
    // No return stands between the successful open and this close, so the handle is not left open
    // on any path.
    platform::DosClose(handle);
  }

  state.TrailingBytes = static_cast<uint32_t>(file.Entry.Size % usage::kDoorRecordSize);
  if (usage::BeyondDoorDataBound(records)) {
    // Nothing of it is read: a run reads no record of it either.
    Add(report, Severity::Error, kTopic,
        Plural(records, "record", "records") + " (" + Plural(file.Entry.Size, "byte", "bytes") +
            "), more than the " + usage::DoorDataBoundText() +
            " that a board's bulletins can list: a run refuses it before it writes anything "
            "and shows " +
            Quoted(kOpenFailed));
    // Makes CheckRecording and CheckDoorDataPlan stop the run with the open-failed screen, even
    // though the entry itself was usable.
    state.Openable = false;
    return state;
  }
  state.RecordCount = static_cast<uint32_t>(records);
  Add(report, Severity::Ok, kTopic, Plural(state.RecordCount, "record", "records"));
  if (state.TrailingBytes != 0)
    Add(report, Severity::Warning, kTopic,
        Plural(state.TrailingBytes, "byte", "bytes") +
            " at its end make no whole record: they "
            "are not listed, and a new door added at the end is written over them");
  return state;
}

// Uses must come in the order a run records them. In a file of 3 records without deleted slots,
// the first use of a new door adds record 3; a second use finds that record through WalkRecords
// and is added to it instead of making record 4.
void CheckRecording(CheckReport& report, DoorDataState& state, const CountedUse& use) {
  // Taken before Exists is changed below, so that the warning about the new-door lock is not tied
  // to a file that this very use would create.
  const bool hadFile = state.Exists;
  if (hadFile) {
    if (!state.Openable) StopRun(report, StopKind::FileScreen, kOpenFailed);
  } else if (!state.Creatable) {
    StopRun(report, StopKind::FileScreen, kCreateFailed);
    return;
  } else {
    // The first counted door makes the file; the rest of the run finds it.
    state.Exists = true;
    state.Openable = true;
  }
  // A run that has ended, here or before, records nothing.
  if (report.Stopped) return;

  // The run's own search, over the records as the call's earlier uses left them.
  usage::SlotSearch search{use.Name, std::nullopt, std::nullopt};
  // Copies, because the record handed to the visitor does not outlive its call.
  usage::DoorUsageRecord found{};
  usage::DoorUsageRecord freeSlot{};
  const uint16_t code = WalkRecords(state, [&](uint32_t n, const usage::DoorUsageRecord& record) {
    // SeeRecord notes a free slot in the search itself and answers only whether the name matched;
    // comparing FreeSlot before and after the call shows that this record is the one it took.
    const bool hadFree = search.FreeSlot.has_value();
    if (usage::SeeRecord(search, n, &record)) {
      found = record;
      return false;
    }
    if (!hadFree && search.FreeSlot) freeSlot = record;
    return true;
  });
  ReportReadFailed(report, code);
  // The count includes records added by earlier uses, so a second new door goes after the first
  // and not on top of it.
  const usage::SlotChoice choice = usage::ChooseSlot(search, RecordsAfterTheCall(state));

  if (choice.Added && hadFile && state.NewDoorBusy) {
    Add(report, Severity::Warning, kTopic,
        "busy: " + state.NewDoorHolder +
            " holds the lock under which a run adds a new door (byte " +
            std::to_string(usage::kNewDoorRegion.Offset) + "), and " + Quoted(use.Name) +
            " is new; a run waits up to a minute for it to be let go, then shows " +
            Quoted(kReadFailed));
    state.NewDoorBusy = false;  // said once
  }

  // Must come before the next line, whose operator[] inserts a missing entry; after that, a first
  // change could not be told from a later one.
  const auto known = state.Changes.find(choice.Record);
  SlotChange& change = state.Changes[choice.Record];
  const usage::LastUsedDate today = Today();
  // choice.Added covers both kinds of new record, whereas SlotChange splits them: Added for the
  // end of the file, Reused for a deleted slot.
  if (choice.Added) {
    change.Added = !choice.Reused;
    change.Reused = choice.Reused;
    change.After = usage::NewDoorRecord(
        use.Name, today, use.Minutes,
        choice.Reused ? freeSlot.NameField : std::array<uint8_t, usage::kDoorNameCapacity>{});
    return;
  }
  // Set at the first change only, while found is still the file's own record. With 4 uses on file,
  // UsesBefore stays 4 through a second use, although found then holds the first one too.
  if (known == state.Changes.end()) {
    change.UsesBefore = found.Uses;
    change.MinutesBefore = found.TotalMinutes;
  }
  // Nothing is lost by overwriting After: found came from WalkRecords and already contains the
  // call's earlier uses.
  change.After = found;
  usage::AddUse(change.After, today, use.Minutes);
}

void CheckDoorDataPlan(CheckReport& report, const DoorDataState& state) {
  // Gives one line per record in order of record number, however many uses it took, because After
  // holds the sum.
  for (const auto& [number, change] : state.Changes) {
    const usage::DoorUsageRecord& record = change.After;
    const std::string totals = Plural(record.Uses, "use", "uses") + ", " +
                               MinutesCount(record.TotalMinutes) + ", last used today";
    if (change.Added || change.Reused)
      Add(report, Severity::Ok, RecordTopic(number),
          Quoted(record.DoorName) + ": a run adds this door as a new record " +
              (change.Reused ? "in the first deleted slot" : "at the end of the file") + ": " +
              totals);
    else
      Add(report, Severity::Ok, RecordTopic(number),
          Quoted(record.DoorName) + ": a run updates it from " +
              Plural(change.UsesBefore, "use", "uses") + " and " +
              MinutesCount(change.MinutesBefore) + " to " + totals);
  }

  // The bulletin pass: it opens the file that the scan left.
  if (!state.Exists) {
    Add(report, Severity::Error, kTopic,
        "no door of the call counts, so no run makes the file, and the bulletin pass must open it");
    StopRun(report, StopKind::FileScreen, kOpenFailed);
  } else if (!state.Openable) {
    // CheckRecording asks for the same stop when a use counts; here it also covers a call in which
    // none did.
    StopRun(report, StopKind::FileScreen, kOpenFailed);
  }
}

void CheckBulletinAgeing(CheckReport& report, const DoorDataState& state,
                         const CheckedSettings& settings) {
  if (report.Stopped) {
    Add(report, Severity::Note, kTopic,
        "a run ends before its bulletin pass: no record is shown old or purged");
    return;
  }
  // Taken once, so that all records are aged against the same day even if midnight passes during
  // the walk.
  const uint32_t todayNumber = bulletin::TodayNumber();
  RecordFindings ahead{Severity::Warning, "dated after today: aged as used today"};
  RecordFindings purged{Severity::Note, "purged"};
  RecordFindings old{Severity::Note, "shown **OLD**"};
  uint64_t deleted = 0;
  const uint16_t code = WalkRecords(state, [&](uint32_t n, const usage::DoorUsageRecord& record) {
    // A deleted slot is counted and left out of the ageing; a slot reused by this call arrives
    // here as its new record.
    if (usage::IsDeletedSlot(record)) {
      ++deleted;
      return true;
    }
    const bulletin::RecordAgeing ageing =
        bulletin::AgeRecord(record, todayNumber, settings.OldDays, settings.PurgeDays);
    const std::string when =
        Quoted(record.DoorName) + ": last used " + LastUsedText(record.LastUsed);
    const uint32_t lastUsed =
        bulletin::DayNumber(record.LastUsed.Day, record.LastUsed.Month, record.LastUsed.Year);
    // A date before day zero is kept out, so that whatever number it yields is not taken for a day
    // ahead.
    if (lastUsed > todayNumber &&
        !bulletin::BeforeDayZero(record.LastUsed.Day, record.LastUsed.Month, record.LastUsed.Year))
      AddRecordFinding(report, ahead, n,
                       when + ", after today (a node's clock runs ahead?): aged as used today");
    // UINT32_MAX marks a date before the count of days begins and must not be printed as a number
    // of days.
    const std::string age = ageing.Age == UINT32_MAX
                                ? std::string(", before 1900")
                                : ", " + Plural(ageing.Age, "day", "days") + " ago";
    // Purged is tested first, so a record past both limits is counted as purged and not as old; a
    // record dated ahead is counted apart from these two.
    if (ageing.Purged) {
      AddRecordFinding(
          report, purged, n,
          when + age + ": purged (PurgeDays " + std::to_string(settings.PurgeDays) +
              "): the bulletins show it as <deleted> and its slot takes the next new door");
    } else if (ageing.Old) {
      AddRecordFinding(
          report, old, n,
          when + age + ": shows **OLD** (OldDays " + std::to_string(settings.OldDays) + ")");
    }
    return true;
  });
  ReportReadFailed(report, code);
  for (const RecordFindings* findings : {&ahead, &purged, &old})
    AddUnlistedFindings(report, *findings);
  const uint64_t records = RecordsAfterTheCall(state);
  const uint64_t pages =
      bulletin::PagesWritten(static_cast<uint32_t>(std::min<uint64_t>(records, UINT32_MAX)));
  // Changes.size() counts records, not uses: three uses of one door add 1.
  Add(report, Severity::Ok, kTopic,
      "after a run: " + Plural(records, "record", "records") + " on " +
          Plural(pages, "page", "pages") + ", " + std::to_string(state.Changes.size()) +
          " updated or added, " + std::to_string(old.Count) + " old, " +
          std::to_string(purged.Count) + " purged, " + std::to_string(deleted) + " deleted slots");
}

}  // namespace korvel::check
