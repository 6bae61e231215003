// The board check of KORVEL.DAT in the current directory: whether a run can open or create
// it, which records the latest call's door uses would update or add, and what the bulletin
// pass would then show as old or purge.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "check/check_call.h"
#include "check/check_config.h"
#include "check/check_report.h"
#include "usage/door_record.h"

namespace korvel::check {

struct DoorDataState {
  bool Exists = false;     // a plain file that a run's search finds
  bool Openable = false;   // a run's open for reading and writing would go through
  bool Creatable = false;  // a run could create it, when it is not there
  bool Busy = false;       // another process holds a record's region
  std::string Directory;   // the current directory's host path
  std::vector<usage::DoorUsageRecord> Records;
  uint32_t TrailingBytes = 0;
};

// Reports the file as it stands and reads its records.
DoorDataState CheckDoorDataFile(CheckReport& report);

// Where a run records a door use: it opens the file, or creates it when it is not there.
void CheckRecording(CheckReport& report, DoorDataState& state);

// The records a run would update and add, the bulletin pass's open of the file, and the
// records it would show as old or purge, aged on the platform's date of today.
void CheckDoorDataPlan(CheckReport& report, const DoorDataState& state,
                       const std::vector<CountedUse>& uses, const CheckedSettings& settings);

// Where a door use goes: the first record of its name, else the first deleted slot, else
// the end. `Added` when the name has no record yet.
struct UseSlot {
  uint32_t Record;
  bool Added;
};
UseSlot SlotForUse(const std::vector<usage::DoorUsageRecord>& records, const std::string& name);

}  // namespace korvel::check
