// The sharing claims of sharing_claims.h on Windows, beside the host's own share modes: the
// share modes keep Windows opens apart, the claims keep them apart from the opens of nodes
// that have only byte-range locks (Linux nodes on the same files, through wine or a file
// server that carries byte-range locks between the hosts).
#pragma once
#include <windows.h>

#include <cstdint>

#include "platform/sharing_claims.h"

namespace korvel::platform {

// Rights that an open taking part adds to the access it asks for, so that its claims lock as
// they ask: wine backs a handle with them by a host file open for reading and writing, where
// an exclusive lock through a handle for reading only would become a host read lock, which a
// Linux open's claim does not meet. Share modes do not look at them.
constexpr DWORD kClaimRights = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

// Enters the open `host` (open for writing when `writable`) into the file's sharing bytes,
// where they stay until the handle is closed. 0 when no other open of the file conflicts;
// 5 (access denied) on a conflict, otherwise the DOS code of a host failure, with nothing left
// claimed.
uint16_t ClaimSharing(HANDLE host, bool writable, const SharingClaim& claim);

}  // namespace korvel::platform
