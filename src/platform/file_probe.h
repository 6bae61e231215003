// What the board check asks of the host about a file without touching it: what a name is,
// whether this user may read, write or create it, and whether another process holds it so
// that an open or a region lock of a run would be refused now (and who, where the host can
// tell). Nothing here waits, creates, or keeps a lock.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_files.h"

namespace korvel::platform {

enum class EntryKind : uint8_t {
  Missing,      // the directory is there, the name is not
  PathMissing,  // a directory on the way is not there (or is no directory)
  PlainFile,
  Directory,
  Other,        // a FIFO, a device, a socket
  Unreachable,  // the host would not say (no search right on a directory on the way)
};

struct EntryInfo {
  std::string HostPath;  // the platform's mapping of the DOS name
  EntryKind Kind;
  bool Hidden;    // find-first does not see it (hidden or system on Windows, a dot name here)
  bool Readable;  // this user may open it for reading
  bool Writable;  // this user may open it for writing
  bool ReadOnly;  // the DOS read-only attribute: no open for writing takes it
  uint64_t Size;  // bytes, for a plain file
};

EntryInfo ProbeEntry(std::string_view dosName);

// Whether this user may make a new file in the directory that the DOS name lies in; `directory`
// is that directory's host path ("." for the current one).
bool MayCreateIn(std::string_view dosName, std::string& directory);

// The host path of the current directory.
std::string CurrentDirectory();

// Another process holds something that refuses the asked open or lock. `Holder` names it where
// the host can tell ("process 1234 (korvel)"), empty otherwise.
struct HeldBy {
  bool Busy;
  std::string Holder;
  // The held bytes, where the host tells (ProbeRegion on Linux); otherwise the asked region.
  uint64_t First;
  uint64_t Last;
};

// Whether another open of the file now holds it so that an open with `openMode` (a create,
// when `create`: read and write, compatibility) would be refused. Opens nothing that takes
// part in sharing.
HeldBy ProbeSharing(std::string_view dosName, uint8_t openMode, bool create);

// Whether another process holds bytes of the region that a lock through an open of the file
// would meet: `exclusive` for a lock as an open with write access takes it. `handle` is open on
// the file (from DosOpen); nothing stays locked afterwards.
HeldBy ProbeRegion(DosHandle handle, uint32_t offset, uint32_t length, bool exclusive);

}  // namespace korvel::platform
