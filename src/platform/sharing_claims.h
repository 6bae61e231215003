// DOS sharing modes kept as byte-range locks on reserved bytes of the file, the same bytes on
// every host, so that nodes of different hosts on one file see each other's opens.
//
// Every open that takes part holds a shared lock on the bytes that say what it does: "reads",
// "writes", "denies read", "denies write" (its own bytes). Before it may go in, no other open
// may hold a byte that it tests: its access against the others' deny bytes, its denials
// against the others' access bytes. An open through a writable handle makes its claim and
// its test under a short exclusive lock on one more byte, the guard, so that two such opens
// check one at a time (a host may first try without it, testing the guard beside its bytes,
// and check again under it when that meets anything). The locks belong to the open, so the
// host drops them when the file is closed or the process ends.
//
// This file says which bytes an open claims and tests; each host's sharing file says how it
// locks and tests them.
#pragma once
#include <array>
#include <cstdint>

namespace korvel::platform {

// Far beyond every region that the program or the board locks for data (those end below 2^33).
constexpr uint64_t kSharingBase = uint64_t{1} << 62;
constexpr uint64_t kSharingReadAccessByte = kSharingBase + 0;   // an open with read access
constexpr uint64_t kSharingWriteAccessByte = kSharingBase + 1;  // an open with write access
constexpr uint64_t kSharingDenyReadByte = kSharingBase + 2;     // an open that denies read
constexpr uint64_t kSharingDenyWriteByte = kSharingBase + 3;    // an open that denies write
constexpr uint64_t kSharingGuardByte = kSharingBase + 4;        // held while an open checks
// Not a sharing byte, but reserved beside them: held while a write through a handle that others
// may write too is on its way to the server, where the mount needs that (write_gate_linux.h).
constexpr uint64_t kWriteGateByte = kSharingBase + 5;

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

// The claim of a create: read and write in compatibility mode.
SharingClaim CreateClaim();

// A reserved byte and whether it concerns an open with a given claim.
struct ClaimByte {
  bool Applies;
  uint64_t Byte;
};

// The bytes an open holds (shared) for what it does.
std::array<ClaimByte, 4> OwnBytes(const SharingClaim& claim);

// The bytes on which it must find no other open's lock.
std::array<ClaimByte, 4> TestedBytes(const SharingClaim& claim);

// Consecutive reserved bytes, taken or tested with one request where one request means the
// same as one per byte: a lock over them is granted or refused whole, and a test over them
// finds another open's lock on any of them.
struct ByteRun {
  uint64_t First;
  uint64_t Length;
};

// The bytes of `bytes` that apply, and the guard byte when `withGuard`, as runs of consecutive
// bytes, lowest first; gives how many runs were written to `runs`.
int ByteRuns(const std::array<ClaimByte, 4>& bytes, std::array<ByteRun, 5>& runs,
             bool withGuard = false);

// Whether the open both holds and tests `byte` (it reads and denies read, or writes and denies
// write): then no other open that holds or tests that byte agrees with it.
bool OwnsAndTests(const SharingClaim& claim, uint64_t byte);

}  // namespace korvel::platform
