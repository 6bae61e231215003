// Whether a file lives on a FUSE mount: a file system served by a program of its own, such as
// the GlusterFS, MooseFS and CephFS clients, whose locks and caches do not behave as a local
// disk's.
#pragma once

namespace korvel::platform {

// True when the file open on `fd` is on a FUSE mount (one fstatfs).
bool IsFuseMount(int fd);

// True when `fd` is on a FUSE mount whose client is known to take a blocking lock request to
// its server, to grant it there when the holder lets go, and to give it up, leaving nothing
// locked, when a signal interrupts the caller, however many callers wait at once: the CephFS
// client. Any other FUSE client may stop answering under many blocking requests, and is
// never given one: with 16 nodes waiting on one mount the MooseFS client answered no request
// of that mount any more, not even an fstatfs, and the GlusterFS client likewise with 16
// waiters on two mounts whose requests were interrupted again and again.
bool FuseClientTakesBlockingLocks(int fd);

}  // namespace korvel::platform
