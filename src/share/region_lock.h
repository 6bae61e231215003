// Byte-range locks shared with the other nodes: record n of a record file at offset n with the
// record size as length, a whole text file at 0 with length 999,999,999. With SHARE loaded a
// lock is tried up to 60 times, with a wait of up to one second after each refusal that ends
// as soon as the region is free; without SHARE every lock succeeds at once. Only a refusal
// (another open holds the region) is tried again: a lock that fails in any other way, like an
// unlock that fails, may have lost the region to another node, and its code is the result at
// once. Every caller ends the run on such a result.
#pragma once
#include <cstdint>

#include "platform/dos_files.h"
#include "share/text_file.h"

namespace korvel::share {

constexpr uint32_t WholeFileLockLength = 999999999;
constexpr int kLockAttempts = 60;

// 0 when locked, otherwise the DOS code of the attempt that ended the series (33 after 60
// refusals; 6 for a handle not open, 162 for a host failure, at once).
uint16_t LockRegion(platform::DosHandle handle, uint32_t offset, uint32_t length);
// The same for a shared lock (platform::DosLockRegionShared), for a read that changes nothing:
// other shared locks of the region leave it in, an exclusive one refuses it; the same
// attempts and waits. Released with UnlockRegion.
uint16_t LockRegionShared(platform::DosHandle handle, uint32_t offset, uint32_t length);
// 0 when released (or without SHARE), otherwise the DOS code of the failure.
uint16_t UnlockRegion(platform::DosHandle handle, uint32_t offset, uint32_t length);
uint16_t LockTextFile(TextFile& f);
uint16_t UnlockTextFile(TextFile& f);

}  // namespace korvel::share
