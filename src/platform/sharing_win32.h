// The sharing claims of sharing_claims.h on Windows, beside the host's own share modes: the
// share modes keep Windows opens apart, the claims keep them apart from the opens of nodes
// that have only byte-range locks (Linux nodes on the same files, through wine or a file
// server that carries byte-range locks between the hosts).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/sharing_claims.h"

namespace korvel::platform {

// Enters the open `host` of the file at `path` (open for writing when `writable`) into the
// file's sharing bytes. 0 when no other open of the file conflicts, with `claims` the handle
// that holds the claim (its own handle on the file, or `host` itself where the host locks
// through no other); the claim lasts until that handle is closed. 5 (access denied) on a
// conflict, otherwise the DOS code of a host failure; then nothing is left claimed and
// `claims` is INVALID_HANDLE_VALUE.
uint16_t ClaimSharing(const std::wstring& path, HANDLE host, bool writable,
                      const SharingClaim& claim, HANDLE& claims);

// Closes the handle that ClaimSharing gave for `host`, unless it is `host` itself.
void ReleaseSharing(HANDLE host, HANDLE claims);

}  // namespace korvel::platform
