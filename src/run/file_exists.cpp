/*
 * Tests for a plain file by its DOS name and, on a miss, turns what stands there into words for
 * the failure line. The probe runs only after the search has failed, so a file that is found
 * records no failure.
 */
#include "run/file_exists.h"

#include <string>

#include "platform/dos_files.h"
#include "platform/file_failure.h"
#include "platform/file_probe.h"
#include "share/pstring.h"

namespace korvel::run {
namespace {

// Why find-first found no plain file where the entry stands.
std::string NoFileWhy(const platform::EntryInfo& entry) {
  switch (entry.Kind) {
    case platform::EntryKind::Missing:
      return "no such file";
    case platform::EntryKind::PathMissing:
      return "no such file: a directory on the way to it is missing";
    case platform::EntryKind::PathNoDirectory:
      return "no such file: something on the way to it is no directory";
    case platform::EntryKind::DanglingLink:
      return "a symbolic link that leads nowhere";
    case platform::EntryKind::Unreachable:
      return "this user may not search a directory on the way to it";
    case platform::EntryKind::Other:
      return "no plain file (a device, a pipe or a socket)";
    case platform::EntryKind::Directory:
      return platform::kDirectoryNoFile;
    // Leaves the switch for the hidden test below, since a plain file can be there and still be
    // passed over by the search.
    case platform::EntryKind::PlainFile:
      break;
  }
  return entry.Hidden ? "a hidden file, which is not looked at" : "not found";
}

}  // namespace

bool FileExists(std::string_view name) { return platform::FindFirstPlainFile(Truncated(name)); }

bool FileExistsOrNoteWhy(std::string_view name) {
  if (FileExists(name)) return true;
  // Cut to 255 characters as in FileExists, so that the reason is about the same name that was
  // searched for.
  const platform::EntryInfo entry = platform::ProbeEntry(Truncated(name));
  platform::NoteFileFailure(entry.HostPath, NoFileWhy(entry));
  return false;
}

}  // namespace korvel::run
