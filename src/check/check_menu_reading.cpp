/*
 * Feeds a door lookup with the lines of one menu file while keeping track of what a run would meet
 * in it. Start opens the file, takes the lock if it can and hands out two callbacks that read on
 * demand. Both share the Failed flag with Failure, which turns a failed read into a report line
 * and a stop. Close comes last, since the callbacks read from the open file.
 */
#include "check/check_menu_reading.h"

#include <optional>

#include "bbs/door_menu.h"
#include "bbs/line_warnings.h"
#include "bbs/menu_lines.h"
#include "check/check_door_words.h"
#include "check/check_files.h"
#include "check/check_text_reads.h"
#include "platform/dos_error.h"
#include "platform/file_probe.h"
#include "share/io_result.h"
#include "share/region_lock.h"

namespace korvel::check {

bbs::MenuLineSource MenuReading::Start(const std::string& fileName, const std::string& doorName) {
  FileName = fileName;
  const std::string path = bbs::MenuPath(C.Settings.NodePath, fileName);
  const std::string openFailed = bbs::MenuOpenError(fileName);
  const std::string lockFailed = bbs::MenuReadError(fileName);
  // The map lives in the call's state, so a second lookup in the same menu repeats none of the
  // findings on its entry, sharing or lock. The open and its possible stop still happen each time.
  const bool first = !C.MenusLookedAt[fileName];
  C.MenusLookedAt[fileName] = true;
  FileState state{};
  if (first) {
    state = CheckEntry(C.Report, fileName, path, RunUse::Read);
    if (state.Entry.Kind == platform::EntryKind::PlainFile)
      CheckSharing(C.Report, fileName, path, kReadShared, false, "shows " + Quoted(openFailed));
  }
  const uint16_t code = OpenBoardText(File, fileName, path);
  if (code != platform::kDosOk) {
    // An unusable entry already has its error line from CheckEntry; this one is for an open that
    // fails although the entry looked usable.
    if (first && state.Usable)
      Add(C.Report, Severity::Error, fileName,
          "cannot be opened for reading: " + DosCodeText(code));
    StopRun(C.Report, StopKind::FileScreen, openFailed);
    return bbs::MenuLineSource{false, {}, {}};
  }
  Open = true;
  if (first)
    CheckRegion(C.Report, fileName, share::TextFileHandle(File), 0, share::WholeFileLockLength,
                false, "shows " + Quoted(lockFailed));
  // Without the lock the reading goes on all the same; Locked makes Close release only what was
  // taken.
  Locked = TryReadLock(File);
  // The header line, which the lookup skips (the menu check reports it).
  static_cast<void>(share::ReadLine(File, bbs::kMenuLineCapacity));
  if (share::IoResult() != 0) Failed = true;
  const bool listed = fileName == "DOORS.MNU";
  // Both callbacks hold `this`, so the MenuReading must stay in place for as long as the source is
  // used.
  auto next = [this, listed, doorName]() -> std::optional<std::string> {
    if (Failed) return std::nullopt;
    std::string line = share::ReadLine(File, bbs::kMenuLineCapacity);
    if (share::IoResult() != platform::kDosOk) {
      Failed = true;
      return std::nullopt;
    }
    ++LinesSeen;
    if (listed && Hint.empty()) {
      const std::string name = bbs::ParseDoorListLine(line).Name;
      // Keeps the first near miss only: for the door "CHESS", a listed "Chess" or "chess " becomes
      // the hint, an exact "CHESS" does not.
      if (name != doorName &&
          (EqualIgnoringCase(name, doorName) || EqualIgnoringCase(Trimmed(name), doorName)))
        Hint = name;
    }
    return line;
  };
  auto atEnd = [this] {
    // A failure counts as the end, so that a lookup stops there; only Failed tells the two apart.
    if (Failed) return true;
    const bool end = share::AtEnd(File);
    if (share::IoResult() != platform::kDosOk) Failed = true;
    return end || Failed;
  };
  return bbs::MenuLineSource{true, next, atEnd};
}

// A read of the menu that fails ends a run's lookup with the file error screen.
void MenuReading::Failure(int lines) {
  // `lines` leaves out the header, hence the one added: 3 gives "after 4 lines".
  if (!Failed) return;
  Add(C.Report, Severity::Error, FileName,
      "a read failed after " + Plural(static_cast<uint64_t>(lines) + 1, "line", "lines") +
          ": a run shows " + Quoted(bbs::MenuReadError(FileName)));
  StopRun(C.Report, StopKind::FileScreen, bbs::MenuReadError(FileName));
}

void MenuReading::Close() {
  if (!Open) return;
  if (Locked) ReleaseReadLock(File);
  CloseBoardText(File);
  Open = false;
}

}  // namespace korvel::check
