// DOS sharing modes on a host that has only byte-range locks: the claims of sharing_claims.h
// as open-file-description locks.
#pragma once
#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>

#include "platform/sharing_claims.h"

namespace korvel::platform {

// Enters the open on `fd` (open for reading, and for writing when `fdWritable`) into the
// file's sharing bytes. 0 when no other open of the file conflicts; 5 (access denied) on a
// conflict, with nothing left claimed; otherwise the DOS code of a host failure.
uint16_t ClaimSharing(int fd, bool fdWritable, const SharingClaim& claim);

// Waits, at most `milliseconds`, until no other open of the file on `fd` holds what an open
// with `claim` must not meet: returns as soon as every such claim that was there has gone,
// and at once when none is there and an open with `claim` would go in. When the host fails
// such an open (the refusal had a cause of the host's), it sleeps the whole time. The caller
// has made sure that the host allows the open itself (its access, the file's attributes).
// It leaves nothing claimed or locked on `fd`.
void WaitForSharing(int fd, bool fdWritable, const SharingClaim& claim, uint32_t milliseconds);

// Whether some other open of the file on `fd` now holds what an open with `claim` must not
// meet; `found` is then that lock as F_OFD_GETLK gives it. Claims nothing.
bool SharingRefusedBy(int fd, const SharingClaim& claim, struct flock& found);

// The request of a lock of `type` (or F_UNLCK) on one reserved byte.
struct flock OneByte(uint64_t byte, short type);
// Makes that request without waiting: 0 or the errno.
int SetOneByte(int fd, uint64_t byte, short type);

}  // namespace korvel::platform
