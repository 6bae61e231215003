// The waits between the attempts of a busy open or lock: each ends as soon as what was busy
// is free, and lasts at most the time it is given.
//
// What a host must provide (one definition of each, in its own *_<host>.cpp):
//
// - HostWaitForRegion: return as soon as the region could be locked through `handle` (the
//   host may take the lock itself while waiting; the next DosLockRegion of the same region
//   then succeeds at once), or once `milliseconds` have passed. Nothing else is locked or
//   held while it waits. When there is nothing to wait on (a handle that is not open, a host
//   that cannot wait on a lock), it waits the whole time, as a plain Delay.
//
// - HostWaitForSharedRegion: the same for a shared lock of the region (DosLockRegionShared):
//   it returns as soon as no exclusive lock of another handle covers the region, however many
//   shared ones do (the host may take the shared lock itself while waiting).
//
// - HostWaitForOpen: return as soon as no other open of `dosName` holds it in a way that
//   refuses an open with `openMode` (a create when `create`: read and write, compatibility),
//   having seen one that did; at once when none is there any more (it went between the
//   attempt and the wait) and such an open would now go in; or once `milliseconds` have
//   passed. When the refusal had another cause (a read-only file, a file that is not there),
//   it waits the whole time, as a plain Delay. It leaves nothing open, claimed or locked
//   behind.
//
// Neither may wait longer than `milliseconds`, and neither reports anything: the attempt that
// follows tells what happened. The program reaches them through the replaceable services
// (platform::WaitForRegion, platform::WaitForSharedRegion, platform::WaitForOpen in
// system_services.h), so a test's clock
// controls them like every other wait.
#pragma once
#include <cstdint>
#include <string_view>

namespace korvel::platform {

void HostWaitForRegion(uint16_t handle, uint32_t offset, uint32_t length, uint32_t milliseconds);
void HostWaitForSharedRegion(uint16_t handle, uint32_t offset, uint32_t length,
                             uint32_t milliseconds);
void HostWaitForOpen(std::string_view dosName, uint8_t openMode, bool create,
                     uint32_t milliseconds);

}  // namespace korvel::platform
