/*
 * Stops a run that finds no door data file but can read a listed door in one of its bulletins.
 * RefuseNewHistory makes the file test, HistoryWithoutDoorData picks the bulletin through the
 * reader it is given, and NewHistoryReason words the result. Passing the reader in lets the same
 * rule work on texts that come from elsewhere than ReadForTest.
 */
#include "bulletin/new_history.h"

#include "bulletin/listed_doors.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_name.h"
#include "platform/file_failure.h"
#include "run/console_screens.h"
#include "run/file_exists.h"
#include "usage/door_record.h"

namespace korvel::bulletin {
namespace {

// More pages than any board shows: the rows of a bulletin's first megabyte are enough to tell
// that it lists doors.
constexpr std::size_t kMostBytesRead = std::size_t{1} << 20;
constexpr uint16_t kReadChunk = 32768;
constexpr uint8_t kReadMode = platform::kAccessRead | platform::kShareDenyNone;

// A missing, unopenable or unreadable file gives nothing; an empty file gives an empty text, which
// lists no door.
std::optional<std::string> ReadForTest(const std::string& name) {
  if (!run::FileExists(name)) return std::nullopt;
  platform::DosHandle handle = platform::kNoHandle;
  if (platform::DosOpen(name, kReadMode, false, handle) != platform::kDosOk) return std::nullopt;
  std::string bytes;
  uint8_t buffer[kReadChunk];
  uint16_t code = platform::kDosOk;
  while (bytes.size() < kMostBytesRead) {
    uint16_t done = 0;
    code = platform::DosRead(handle, buffer, kReadChunk, done);
    if (code != platform::kDosOk || done == 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer), done);
  }
  // Closed before the code is looked at, so a failed read leaves no handle open; what was read
  // before the failure is dropped.
  platform::DosClose(handle);
  if (code != platform::kDosOk) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<ListedHistory> HistoryWithoutDoorData(const BulletinNames& names,
                                                    const ReadBulletinText& read) {
  for (const std::string* name : {&names.Ascii, &names.Ansi}) {
    const std::optional<std::string> text = read(*name);
    // A bulletin that gives no text does not end the search: the other may still list doors.
    if (!text) continue;
    const uint32_t doors = ListedDoorCount(*text);
    if (doors > 0) return ListedHistory{*name, doors};
  }
  return std::nullopt;
}

std::string NewHistoryReason(std::string_view bulletinPath, uint32_t doors) {
  return "not in the current directory, while the bulletin " + std::string(bulletinPath) +
         " lists " + std::to_string(doors) + (doors == 1 ? " door" : " doors") +
         ": run korvel in the directory that holds the board's KORVEL.DAT; to start afresh, "
         "remove the bulletins too";
}

void RefuseNewHistory(const BulletinNames& names) {
  if (run::FileExists(usage::kDoorDataFileName)) return;
  const std::optional<ListedHistory> listed = HistoryWithoutDoorData(names, ReadForTest);
  if (!listed) return;
  // Noted first, because the error screen ends the run.
  platform::NoteFileFailure(
      platform::HostPath(usage::kDoorDataFileName),
      NewHistoryReason(platform::FullPath(platform::HostPath(listed->Bulletin)), listed->Doors),
      true);
  run::ShowFileError(kNewHistoryRefused);
}

}  // namespace korvel::bulletin
