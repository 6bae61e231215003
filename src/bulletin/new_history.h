// A run that would start a new KORVEL.DAT while a bulletin it rewrites lists doors: most
// likely a run in another directory than the board's, whose bulletins would lose every door
// but this call's and whose door data file would miss the call. The run refuses before it
// writes anything; the board check says the same by the same rule. A board's first run (no
// bulletin yet, or none that lists a door) starts its door data file as ever.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bulletin/bulletin_names.h"

namespace korvel::bulletin {

// The file error screen's message of the refusal.
inline constexpr std::string_view kNewHistoryRefused =
    "ERROR: Door Data File not found, but the Bulletins list doors";

// A bulletin that lists doors.
struct ListedHistory {
  std::string Bulletin;  // as the run names it
  uint32_t Doors = 0;
};

// The bytes of a bulletin (as much of it as a board could show), or nothing when it is not
// there or cannot be read.
using ReadBulletinText = std::function<std::optional<std::string>(const std::string& name)>;

// With no door data file here: the first bulletin (ASCII, then ANSI) that lists doors.
std::optional<ListedHistory> HistoryWithoutDoorData(const BulletinNames& names,
                                                    const ReadBulletinText& read);

// What the standard error line and the check say after the door data file's path: where the
// run looked, which bulletin lists how many doors, and what to do. `bulletinPath` is the
// bulletin's path as the reader should find it.
std::string NewHistoryReason(std::string_view bulletinPath, uint32_t doors);

// The run's own test, before it writes anything: ends the run on the file error screen when
// KORVEL.DAT is not in the current directory and a bulletin lists doors.
void RefuseNewHistory(const BulletinNames& names);

}  // namespace korvel::bulletin
