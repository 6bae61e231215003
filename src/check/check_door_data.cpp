#include "check/check_door_data.h"

#include <algorithm>
#include <map>
#include <optional>

#include "check/check_files.h"
#include "run/file_exists.h"
#include "bulletin/day_number.h"
#include "bulletin/record_ageing.h"
#include "bulletin/record_fields.h"
#include "platform/dos_error.h"
#include "platform/file_probe.h"
#include "platform/system_services.h"

namespace korvel::check {
namespace {

constexpr std::string_view kTopic = "KORVEL.DAT";
constexpr uint8_t kRunOpenMode = platform::kAccessReadWrite | platform::kShareDenyNone;
// Far more records than a bulletin can page; a bigger file is read this far.
constexpr std::size_t kMostBytesRead = std::size_t{1} << 26;
constexpr uint16_t kMaxUses = 0xFFFF;
constexpr uint32_t kRowsPerPage = 15;

std::string RecordTopic(uint32_t record) { return "record " + std::to_string(record); }

std::string LastUsedText(const usage::LastUsedDate& date) {
  return bulletin::DateText(date.Month, date.Day, date.Year);
}

// What the run does to one record, summed over the call's uses of it.
struct SlotChange {
  bool Added = false;
  bool Reused = false;
  uint16_t UsesBefore = 0;
  int32_t MinutesBefore = 0;
  int UsesAdded = 0;
};

}  // namespace

UseSlot SlotForUse(const std::vector<usage::DoorUsageRecord>& records, const std::string& name) {
  std::optional<uint32_t> freeSlot;
  for (uint32_t n = 0; n < records.size(); ++n) {
    if (records[n].DoorName == name) return {n, false};
    if (!freeSlot && records[n].DoorName == usage::kDeletedName) freeSlot = n;
  }
  return {freeSlot.value_or(static_cast<uint32_t>(records.size())), true};
}

DoorDataState CheckDoorDataFile(CheckReport& report) {
  DoorDataState state{};
  state.Directory = platform::CurrentDirectory();
  const std::string name = usage::kDoorDataFileName;
  const platform::EntryInfo entry = platform::ProbeEntry(name);
  state.Exists = run::FileExists(name);
  if (!state.Exists && entry.Kind == platform::EntryKind::Missing) {
    std::string directory;
    state.Creatable = platform::MayCreateIn(name, directory);
    Add(report, Severity::Note, kTopic,
        "not in the current directory " + Quoted(state.Directory) +
            ": a run in this directory "
            "would start a new door data file there" +
            (state.Creatable ? std::string() : ", and this user may not create files there"));
    return state;
  }
  const FileState file = CheckEntry(report, kTopic, name, RunUse::ReadWrite);
  if (!state.Exists) return state;
  state.Openable = file.Usable;
  if (CheckSharing(report, kTopic, name, kRunOpenMode, false,
                   "a run waits for it up to a minute, then shows "
                   "\"ERROR: Unable to open Door Data File\""))
    state.Openable = false;

  platform::DosHandle handle = platform::kNoHandle;
  const uint16_t code = OpenForCheck(name, handle);
  if (code != platform::kDosOk) {
    Add(report, Severity::Error, kTopic, "cannot be opened for reading: " + DosCodeText(code));
    return state;
  }
  const uint64_t records = file.Entry.Size / usage::kDoorRecordSize;
  state.Busy = CheckRegion(
      report, kTopic, handle, 0,
      static_cast<uint32_t>(std::min<uint64_t>(records + usage::kDoorRecordSize, UINT32_MAX)), true,
      "a run waits for it up to a minute, then shows "
      "\"ERROR: Reading Door Data File\"");
  std::string bytes;
  const uint16_t read = ReadForCheck(handle, kMostBytesRead, bytes);
  platform::DosClose(handle);
  if (read != platform::kDosOk)
    Add(report, Severity::Error, kTopic, "a read failed: " + DosCodeText(read));
  for (std::size_t at = 0; at + usage::kDoorRecordSize <= bytes.size();
       at += usage::kDoorRecordSize) {
    usage::DoorRecordBytes raw{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), usage::kDoorRecordSize,
                raw.begin());
    state.Records.push_back(usage::DecodeDoorRecord(raw));
  }
  state.TrailingBytes = static_cast<uint32_t>(bytes.size() % usage::kDoorRecordSize);
  Add(report, Severity::Ok, kTopic, Plural(state.Records.size(), "record", "records"));
  if (state.TrailingBytes != 0)
    Add(report, Severity::Warning, kTopic,
        Plural(state.TrailingBytes, "byte", "bytes") +
            " at its end make no whole record: they "
            "are not listed, and a new door added at the end is written over them");
  return state;
}

void CheckRecording(CheckReport& report, DoorDataState& state) {
  if (state.Exists) {
    if (!state.Openable)
      StopRun(report, StopKind::FileScreen, "ERROR: Unable to open Door Data File");
    if (state.Busy) StopRun(report, StopKind::FileScreen, "ERROR: Reading Door Data File");
    return;
  }
  if (!state.Creatable) {
    StopRun(report, StopKind::FileScreen, "ERROR: Unable to create Door Data File");
    return;
  }
  // The first counted door makes the file; the rest of the run finds it.
  state.Exists = true;
  state.Openable = true;
}

void CheckDoorDataPlan(CheckReport& report, const DoorDataState& state,
                       const std::vector<CountedUse>& uses, const CheckedSettings& settings) {
  std::vector<usage::DoorUsageRecord> records = state.Records;
  const platform::DosDate today = platform::GetDate();
  std::map<uint32_t, SlotChange> changes;
  for (const CountedUse& use : uses) {
    const UseSlot slot = SlotForUse(records, use.Name);
    SlotChange& change = changes[slot.Record];
    if (slot.Added) {
      const bool atEnd = slot.Record == records.size();
      if (atEnd) records.push_back(usage::DoorUsageRecord{});
      if (!change.Added && change.UsesAdded == 0) {
        change.Added = atEnd;
        change.Reused = !atEnd;
      }
      usage::DoorUsageRecord& record = records[slot.Record];
      record.DoorName = use.Name;
      record.Uses = 0;
      record.TotalMinutes = 0;
    }
    usage::DoorUsageRecord& record = records[slot.Record];
    if (change.UsesAdded == 0 && !slot.Added) {
      change.UsesBefore = record.Uses;
      change.MinutesBefore = record.TotalMinutes;
    }
    if (record.Uses < kMaxUses) ++record.Uses;
    record.TotalMinutes = static_cast<int32_t>(static_cast<uint32_t>(record.TotalMinutes) +
                                               static_cast<uint32_t>(int32_t{use.Minutes}));
    record.LastUsed = {today.Year, today.Month, today.Day, today.DayOfWeek};
    ++change.UsesAdded;
  }
  for (const auto& [number, change] : changes) {
    const usage::DoorUsageRecord& record = records[number];
    const std::string totals =
        Plural(record.Uses, "use", "uses") + ", " +
        Plural(static_cast<uint64_t>(record.TotalMinutes), "minute", "minutes") +
        ", last used today";
    if (change.Added || change.Reused)
      Add(report, Severity::Ok, RecordTopic(number),
          Quoted(record.DoorName) + ": a run adds this door as a new record " +
              (change.Reused ? "in the first deleted slot" : "at the end of the file") + ": " +
              totals);
    else
      Add(report, Severity::Ok, RecordTopic(number),
          Quoted(record.DoorName) + ": a run updates it from " +
              Plural(change.UsesBefore, "use", "uses") + " and " +
              Plural(static_cast<uint64_t>(change.MinutesBefore), "minute", "minutes") + " to " +
              totals);
  }

  // The bulletin pass: it opens the file that the scan left.
  const bool there = state.Exists || !uses.empty();
  if (!there) {
    Add(report, Severity::Error, kTopic,
        "no door of the call counts, so no run makes the file, and the bulletin pass must open it");
    StopRun(report, StopKind::FileScreen, "ERROR: Unable to open Door Data File");
  } else if (!state.Openable && state.Exists) {
    StopRun(report, StopKind::FileScreen, "ERROR: Unable to open Door Data File");
  } else if (state.Busy) {
    StopRun(report, StopKind::FileScreen, "ERROR: Reading Door Data File");
  }

  const uint32_t todayNumber = bulletin::TodayNumber();
  uint64_t old = 0, purged = 0, deleted = 0;
  for (uint32_t n = 0; n < records.size(); ++n) {
    const usage::DoorUsageRecord& record = records[n];
    const bulletin::RecordAgeing ageing =
        bulletin::AgeRecord(record, todayNumber, settings.OldDays, settings.PurgeDays);
    if (record.DoorName == usage::kDeletedName) {
      ++deleted;
      continue;
    }
    const std::string when =
        Quoted(record.DoorName) + ": last used " + LastUsedText(record.LastUsed);
    const uint32_t lastUsed =
        bulletin::DayNumber(record.LastUsed.Day, record.LastUsed.Month, record.LastUsed.Year);
    if (lastUsed > todayNumber &&
        !bulletin::BeforeDayZero(record.LastUsed.Day, record.LastUsed.Month, record.LastUsed.Year))
      Add(report, Severity::Warning, RecordTopic(n),
          when + ", after today (a node's clock runs ahead?): aged as used today");
    const std::string age = ageing.Age == UINT32_MAX
                                ? std::string(", before 1900")
                                : ", " + Plural(ageing.Age, "day", "days") + " ago";
    if (ageing.Purged) {
      ++purged;
      Add(report, Severity::Note, RecordTopic(n),
          when + age + ": purged (PurgeDays " + std::to_string(settings.PurgeDays) +
              "): the bulletins show it as <deleted> and its slot takes the next new door");
    } else if (ageing.Old) {
      ++old;
      Add(report, Severity::Note, RecordTopic(n),
          when + age + ": shows **OLD** (OldDays " + std::to_string(settings.OldDays) + ")");
    }
  }
  const uint64_t pages = records.empty() ? 1 : (records.size() + kRowsPerPage - 1) / kRowsPerPage;
  Add(report, Severity::Ok, kTopic,
      "after a run: " + Plural(records.size(), "record", "records") + " on " +
          Plural(pages, "page", "pages") + ", " + std::to_string(changes.size()) +
          " updated or added, " + std::to_string(old) + " old, " + std::to_string(purged) +
          " purged, " + std::to_string(deleted) + " deleted slots");
}

}  // namespace korvel::check
