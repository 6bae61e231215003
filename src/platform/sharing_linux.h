// DOS sharing modes on a host that has only byte-range locks.
#pragma once
#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>

namespace korvel::platform {

// Bytes of every shared file that record what its opens do, far beyond every region that the
// program or the board locks for data (those end below 2^33).
constexpr off_t kSharingBase = off_t{1} << 62;
constexpr off_t kSharingReadAccessByte = kSharingBase + 0;  // an open with read access
constexpr off_t kSharingWriteAccessByte = kSharingBase + 1;  // an open with write access
constexpr off_t kSharingDenyReadByte = kSharingBase + 2;     // an open that denies read
constexpr off_t kSharingDenyWriteByte = kSharingBase + 3;    // an open that denies write
constexpr off_t kSharingGuardByte = kSharingBase + 4;        // held while an open checks

// What one open does and what it denies the others.
struct SharingClaim {
  bool Reads;
  bool Writes;
  bool DeniesRead;
  bool DeniesWrite;
};

// The claim of an open with this access (0, 1, 2) and sharing code (0, 16, 32, 48, 64).
// Compatibility mode counts as reading, writing and denying both, so it meets every other open.
SharingClaim ClaimFor(uint8_t access, uint8_t sharing);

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

}  // namespace korvel::platform
