// Byte-range locks shared with the other nodes: record n of a record file at offset n with the
// record size as length, a whole text file at 0 with length 999,999,999. With SHARE loaded a
// lock is tried up to 60 times, with a wait of up to one second after each refusal that ends
// as soon as the region is free; without SHARE every lock succeeds at once.
#pragma once
#include <cstdint>

#include "platform/dos_files.h"
#include "share/text_file.h"

namespace korvel::share {

constexpr uint32_t WholeFileLockLength = 999999999;
constexpr int kLockAttempts = 60;

// 0 when locked, otherwise the DOS code of the last attempt (33, or 6 for a handle not open).
uint16_t LockRegion(platform::DosHandle handle, uint32_t offset, uint32_t length);
void UnlockRegion(platform::DosHandle handle, uint32_t offset, uint32_t length);
uint16_t LockTextFile(TextFile& f);
void UnlockTextFile(TextFile& f);

}  // namespace korvel::share
