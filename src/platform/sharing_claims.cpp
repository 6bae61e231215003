/*
 * Turns an open's access and sharing code into four flags, and those into the reserved bytes it
 * holds and tests. OwnBytes and TestedBytes pair the same flags with different bytes. ByteRuns
 * joins the bytes that apply into ranges.
 */
#include "platform/sharing_claims.h"

#include "platform/dos_files.h"

namespace korvel::platform {

SharingClaim ClaimFor(uint8_t access, uint8_t sharing) {
  // The access is ignored here, so even a read-only compatibility open claims all four bytes.
  if (sharing == kShareCompatibility) return {true, true, true, true};
  SharingClaim claim{};
  claim.Reads = access == kAccessRead || access == kAccessReadWrite;
  claim.Writes = access == kAccessWrite || access == kAccessReadWrite;
  claim.DeniesRead = sharing == kShareDenyReadWrite || sharing == kShareDenyRead;
  claim.DeniesWrite = sharing == kShareDenyReadWrite || sharing == kShareDenyWrite;
  return claim;
}

SharingClaim CreateClaim() { return ClaimFor(kAccessReadWrite, kShareCompatibility); }

std::array<ClaimByte, 4> OwnBytes(const SharingClaim& claim) {
  return {{{claim.Reads, kSharingReadAccessByte},
           {claim.Writes, kSharingWriteAccessByte},
           {claim.DeniesRead, kSharingDenyReadByte},
           {claim.DeniesWrite, kSharingDenyWriteByte}}};
}

std::array<ClaimByte, 4> TestedBytes(const SharingClaim& claim) {
  // Crossed against OwnBytes: a reader tests the byte that an open denying read holds, and the
  // reverse.
  return {{{claim.Reads, kSharingDenyReadByte},
           {claim.Writes, kSharingDenyWriteByte},
           {claim.DeniesRead, kSharingReadAccessByte},
           {claim.DeniesWrite, kSharingWriteAccessByte}}};
}

int ByteRuns(const std::array<ClaimByte, 4>& bytes, std::array<ByteRun, 5>& runs, bool withGuard) {
  bool applies[5] = {false, false, false, false, withGuard};
  for (const ClaimByte& b : bytes)
    if (b.Applies && b.Byte >= kSharingBase && b.Byte < kSharingBase + 4)
      applies[b.Byte - kSharingBase] = true;
  // With offsets 0, 1 and 3 applying and the guard at 4, the runs are 0-1 and 3-4.
  int count = 0;
  for (uint64_t i = 0; i < 5; ++i) {
    if (!applies[i]) continue;
    if (count > 0 && runs[count - 1].First + runs[count - 1].Length == kSharingBase + i)
      ++runs[count - 1].Length;
    else
      runs[count++] = {kSharingBase + i, 1};
  }
  return count;
}

bool OwnsAndTests(const SharingClaim& claim, uint64_t byte) {
  bool owns = false, tests = false;
  // An open that writes and denies write gets true for both the write-access and the deny-write
  // byte.
  for (const ClaimByte& c : OwnBytes(claim)) owns = owns || (c.Applies && c.Byte == byte);
  for (const ClaimByte& t : TestedBytes(claim)) tests = tests || (t.Applies && t.Byte == byte);
  return owns && tests;
}

}  // namespace korvel::platform
