// The board check of KORVEL.DAT in the current directory: whether a run can open or create
// it, which records the latest call's door uses would update or add, as the run's own search
// chooses them, and what the bulletin pass would then show as old or purge. The file is read
// record by record, in bounded pieces, however large it is.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "check/check_call.h"
#include "check/check_config.h"
#include "check/check_report.h"
#include "usage/door_record.h"

namespace korvel::check {

// What a run does to one record, summed over the call's uses of it.
struct SlotChange {
  bool Added = false;   // a new record at the end of the file
  bool Reused = false;  // a new record in a deleted slot
  uint16_t UsesBefore = 0;
  int32_t MinutesBefore = 0;
  usage::DoorUsageRecord After{};
};

struct DoorDataState {
  bool Exists = false;        // a plain file that a run's search finds
  bool Openable = false;      // a run's open for reading and writing would go through
  bool Creatable = false;     // a run could create it, when it is not there
  bool NewDoorBusy = false;   // another process holds the lock under which doors are added
  std::string NewDoorHolder;  // who, where the host tells
  std::string Directory;      // the current directory's host path
  uint32_t RecordCount = 0;   // whole records in the file as read
  uint32_t TrailingBytes = 0;
  // The records the call's uses change, by record number: the file as a run leaves it is the
  // file as read with these laid over it.
  std::map<uint32_t, SlotChange> Changes;
};

// Reports the file as it stands and counts its records.
DoorDataState CheckDoorDataFile(CheckReport& report);

// A run records the use: it opens the file (or creates it when it is not there) and chooses
// the record by its own search over the records, those the call changed before included.
void CheckRecording(CheckReport& report, DoorDataState& state, const CountedUse& use);

// The records a run would update and add, and the bulletin pass's open of the file.
void CheckDoorDataPlan(CheckReport& report, const DoorDataState& state);

// The records the bulletin pass would show as old or purge, aged on the platform's date of
// today, when the run reaches that pass; with the count of records and pages after the run.
void CheckBulletinAgeing(CheckReport& report, const DoorDataState& state,
                         const CheckedSettings& settings);

}  // namespace korvel::check
