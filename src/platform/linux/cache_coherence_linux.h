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

// True when the file open on `fd` is on such a mount (one fstatfs, made once per open).
bool LocksLeaveCacheStale(int fd);

// Before a lock of a handle that has written is released: the data written so far reaches
// the server. 0, or the host's errno.
int SendWrittenData(int fd);

// A read made under a lock: up to `count` bytes at the file position, fetched from the
// server and not from the client's cache, the position moved past them. As read(2): the
// number of bytes, 0 at the end of the file, -1 with errno set on a failure.
ssize_t ReadPastCache(int fd, uint8_t* buffer, size_t count);

}  // namespace korvel::platform
