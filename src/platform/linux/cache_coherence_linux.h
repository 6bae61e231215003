// Files on mounts whose byte-range locks leave the client's cache as it was. A FUSE client
// (GlusterFS, MooseFS) passes a lock to its server and back, but a granted lock refreshes
// nothing on the client: pages read before another machine's update are served as they are,
// and a write may still be on its way when the lock is released. The Linux NFS client mends
// this at the lock itself; here the file services do it for such files, and leave every
// other file (a local disk) alone.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace korvel::platform {

// Before a lock of a handle that has written is released: the data written so far reaches
// the server. 0, or the host's errno.
int SendWrittenData(int fd);

// A read made under a lock: up to `count` bytes at offset `at`, fetched from the server and
// not from the client's cache. As pread(2): the number of bytes, 0 at the end of the file, -1
// with errno set on a failure. `direct` says whether the open file is switched to direct
// reads (false after the open); the read leaves it switched where it could switch it.
ssize_t ReadPastCache(int fd, uint8_t* buffer, size_t count, off_t at, bool& direct);

// Before a transfer that is not a read past the cache (a write, a read outside every lock):
// switches direct reads off again if they are on. 0, or the host's errno.
int EndDirectReads(int fd, bool& direct);

}  // namespace korvel::platform
