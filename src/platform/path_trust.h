// Whether a file and the directories on the way to it are root's alone. A run as root writes
// where the board's files say: a configuration, a door data file or a bulletin that another
// user can change or replace would have root write wherever that user chooses. So a run as
// root accepts a board only when root alone can change every entry it passes on the way to
// each file it reads its settings from or writes: owned by root and writable by neither group
// nor others, a directory with the sticky bit excepted (there the host lets each user rename
// or remove only their own entries, as in /tmp). A run as any other user trusts its board as
// the host's permissions stand.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace korvel::platform {

enum class TrustFault : uint8_t {
  None,
  OwnedByOther,    // owned by another user than root (a symbolic link on the way too)
  GroupWritable,   // its group may write it
  OthersWritable,  // everyone may write it
};

struct PathTrust {
  TrustFault Fault = TrustFault::None;
  std::string HostPath;  // the first entry that others may change, as the host names it
  bool IsLink = false;   // that entry is a symbolic link
  uint32_t Owner = 0;    // its owner and group
  uint32_t Group = 0;
  std::string OwnerName;  // the user's and group's names where the host has them, else empty
  std::string GroupName;
};

// Whether this process runs with root's rights (Windows: never; its runs trust their board as
// before, its permissions being the host's own affair).
bool RunsAsRoot();

// The first entry on the way to the DOS name that root alone may not change: from the root
// of the file system down through every directory (the current one's included, for a relative
// name) and every symbolic link that the name passes, as the host resolves it, to the file.
// A name that is not there yet is judged by the directories that are. Fault None when root
// alone can change them all (Windows: always).
PathTrust FirstEntryOthersMayChange(std::string_view dosName);

// The same for several names, in turn: `known` keeps the directories that a walk judged, on a
// way of root's alone (no other user may replace them then, nor change their owner or mode),
// so that the ways the names share are looked at once, however far apart the names come.
struct TrustedWays {
  std::set<std::string> Directories;
};
PathTrust FirstEntryOthersMayChange(std::string_view dosName, TrustedWays& known);

// The fault in plain words: "owned by user bbs", "writable by group bbs", "writable by others".
std::string TrustFaultReason(const PathTrust& trust);

// What the sysop does instead: run the program as the board's user, with the command given
// (e.g. "korvel KORVEL.1"), in the host's words.
std::string RunAsBoardUserAdvice(const PathTrust& trust, std::string_view command);

}  // namespace korvel::platform
