// Opening a path by the rule that Linux applies to links in shared directories
// (protected_symlinks), applied to every component of the path, to reads and writes alike, and
// whatever the kernel's own setting: a symbolic link is followed only when its owner is the
// user the process runs as, is root, or owns what the link points to as well. The board's
// directories may be written by the board's other users (or by a door program running as one
// of them); without the rule, any of them could put a link where a directory or a file of the
// board belongs and have a run of another user read or cut whatever that user may reach.
//
// The same goes for a hard link: a file that a run writes, with more than one name and owned
// by another user, may be a second name of any file of the machine that its owner could not
// write, so it is refused too.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace korvel::platform {

enum class LinkRefusal : uint8_t {
  None,
  TargetNotOwned,     // another user's link to a file that user does not own
  DirectoryNotOwned,  // another user's link, on the way, to a directory that user does not own
  DanglingNotOwned,   // another user's link to nothing, where a create would make the target
  Changed,            // what was opened is not what was judged: a link or its target moved
  HardLinkNotOwned,   // a file to be written with other names, owned by another user
};

// Why a path was refused, and the path of the link at fault as the walk spelled it (the path
// given, up to the link; inside the text of another link, that text joined to its directory).
struct LinkVerdict {
  LinkRefusal Refusal = LinkRefusal::None;
  std::string LinkPath;
  uid_t LinkOwner = 0;  // the refused link's owner, and the owner of what it leads to
  uid_t TargetOwner = 0;
};

// As open(2) of `path` with `flags` and `mode`, except that every symbolic link on the way,
// the last component included, is followed only by the rule above; O_CREAT with O_EXCL never
// follows the last component, as the host's own exclusive create does not. `create`: the
// caller makes the file if the name turns out missing, so another user's link to nothing is
// refused too. Each component is entered through a descriptor of the directory before it, so
// what is judged is what is entered, and no part can be swapped between the test and the
// open. -1 with errno as open(2) gives it; on a refusal -1 with errno EACCES and the verdict
// saying why and where.
int OpenByLinkRule(const std::string& path, int flags, mode_t mode, bool create,
                   LinkVerdict& verdict);

// The rule for one link: whether a link owned by `linkOwner` may be followed to what
// `targetOwner` owns.
bool LinkMayBeFollowed(uid_t linkOwner, uid_t targetOwner);

// Whether an open that writes must refuse the file that `info` describes as another user's
// hard link.
bool RefusesHardLink(const struct stat& info);

// Whether `path` is another user's symbolic link to nothing, which a create must not make the
// target of (the exclusive create found the name taken by something that is no file).
bool IsDanglingLinkNotOwned(const std::string& path);

// The reason in plain words (file_failure.h).
const char* LinkRefusalReason(LinkRefusal refusal);

}  // namespace korvel::platform
