// Opening for writing through a symbolic link only when that is safe, by the rule that Linux
// applies to links in shared directories (protected_symlinks): a link is followed only when
// its owner is the user the process runs as, or when the link's owner owns the file it points
// to as well. A run as root writes into the board's directories, which the board's other users
// may write too; without the rule, any of them could plant a link there and have the run cut
// or overwrite any file of the machine. Reading through a link is harmless and stays allowed.
#pragma once
#include <cstdint>
#include <string>

namespace korvel::platform {

enum class LinkRefusal : uint8_t {
  None,
  TargetNotOwned,    // another user's link to a file that user does not own
  DanglingNotOwned,  // another user's link to nothing, where a create would make the target
  Changed,           // the file opened is not the one judged: the link or its target moved
};

// As open(2) with `flags` (no O_CREAT), except that a symbolic link as the last component of
// `path` is followed only as the rule allows; `create`: the caller makes the file if the name
// turns out missing, so another user's link to nothing is refused too. The link and the file
// are judged before the open, and the file opened is checked to be the one judged, so nothing
// that changes meanwhile gets past. -1 with errno as open(2) gives it; on a refusal -1 with
// errno EACCES and `refusal` saying why (None otherwise).
int OpenThroughSafeLink(const std::string& path, int flags, bool create, LinkRefusal& refusal);

// Whether `path` is another user's symbolic link to nothing, which a create must not make the
// target of (the exclusive create found the name taken by something that is no file).
bool IsDanglingLinkNotOwned(const std::string& path);

// The reason in plain words (file_failure.h).
const char* LinkRefusalReason(LinkRefusal refusal);

}  // namespace korvel::platform
