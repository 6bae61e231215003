// What the board check asks of the host about a file without touching it: what a name is,
// whether this user may read, write or create it, whether it is a symbolic link and where to,
// whether the file system it lies on has room, and whether another process holds it so that
// an open or a region lock of a run would be refused now (and who, where the host can tell).
// Nothing here waits, creates, or keeps a lock, and nothing opens what is no plain file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"

namespace korvel::platform {

enum class EntryKind : uint8_t {
  Missing,          // the directory is there, the name is not
  PathMissing,      // a directory on the way is not there
  PathNoDirectory,  // something on the way is there but is no directory
  PlainFile,
  Directory,
  Other,         // a FIFO, a device, a socket
  Unreachable,   // the host would not say (no search right on a directory on the way)
  DanglingLink,  // a symbolic link whose target is not there (or a loop of links)
};

struct EntryInfo {
  std::string HostPath;  // the platform's mapping of the DOS name
  EntryKind Kind;
  bool Hidden;    // find-first does not see it (hidden or system on Windows, a dot name here)
  bool Readable;  // this user may open it for reading
  bool Writable;  // this user may open it for writing
  bool ReadOnly;  // the DOS read-only attribute: no open for writing takes it
  uint64_t Size;  // bytes, for a plain file
  // The name itself is a symbolic link (a directory on the way being one is not looked at).
  bool IsLink;
  std::string LinkTarget;    // the link's text as it stands
  std::string ResolvedPath;  // where it leads, every link followed; empty when nowhere
  // A create through the name's link is one a run makes: the link's owner is the user the
  // check runs as or root, or owns the target too (the rule Linux applies to links in shared
  // directories).
  bool LinkTrusted;
  uint32_t LinkOwner;  // user ids, where the host has them
  uint32_t TargetOwner;
  // A symbolic link on the way to the name, or the name itself, that a run does not follow by
  // that rule, to read or to write: its host path (empty when there is none), and with it
  // LinkOwner and TargetOwner are that link's.
  std::string RefusedLink;
  // The name is another user's file with more than one name (a hard link), which a run never
  // writes; Links is the number of its names.
  bool HardLinkRefused;
  uint32_t Links;
};

EntryInfo ProbeEntry(std::string_view dosName);

// The names in the directory `dosDirectory` that end in `suffix` (compared ignoring ASCII
// case), as the host spells them, sorted; names of directories are left out, and so are the
// names that no find first sees (dot names; on Windows hidden and system files).
// Empty when there is none or the directory cannot be listed (on Linux, also when the link
// rule refuses a link on the way, as it would refuse an open).
std::vector<std::string> NamesEndingIn(std::string_view dosDirectory, std::string_view suffix);

// Whether this user may make a new file in the directory that the DOS name lies in; `directory`
// is that directory's host path ("." for the current one).
bool MayCreateIn(std::string_view dosName, std::string& directory);

// The host path of the current directory.
std::string CurrentDirectory();

// The host path a DOS name of a directory leads to, every link followed; empty when it leads
// nowhere.
std::string ResolvedDirectory(std::string_view dosName);

// Whether the file system that holds the directory of the DOS name (the name itself, when
// `isDirectory`) has no block left that this user may have: a write that needs one fails.
// False when the host does not say.
bool NoRoomFor(std::string_view dosName, bool isDirectory);

// Another process holds something that refuses the asked open or lock.
struct HeldBy {
  bool Busy;
  // Who, where the host can tell and was asked to: the process id (0 when not known) and the
  // name the process gave itself, as it stands (any bytes: it is the other process's text).
  long HolderPid;
  std::string HolderName;
  // The held bytes, where the host tells (ProbeRegion on Linux); otherwise the asked region.
  uint64_t First;
  uint64_t Last;
  // What refuses a run's open is the sharing claims' guard byte, which a writable open takes
  // for the moment of its own check, held for longer.
  bool Guard;
};

// Whether another open of the file now holds it so that an open with `openMode` (a create,
// when `create`: read and write, compatibility) would be refused. Opens nothing that takes
// part in sharing, and nothing that is no plain file. The holder is looked for only when
// `nameHolder`, for a short while at most.
HeldBy ProbeSharing(std::string_view dosName, uint8_t openMode, bool create, bool nameHolder);

// Whether another process holds bytes of the region that a lock through an open of the file
// would meet: `exclusive` for a lock as an open with write access takes it. `handle` is open on
// the file (from DosOpen); nothing stays locked afterwards.
HeldBy ProbeRegion(DosHandle handle, uint32_t offset, uint32_t length, bool exclusive,
                   bool nameHolder);

}  // namespace korvel::platform
