// Whether a file lives on a FUSE mount: a file system served by a program of its own, such as
// the GlusterFS, MooseFS and CephFS clients, whose locks and caches do not behave as a local
// disk's.
#pragma once

namespace korvel::platform {

// True when the file open on `fd` is on a FUSE mount (one fstatfs).
bool IsFuseMount(int fd);

// True when `fd` is on a FUSE mount whose client is known to take a blocking lock request to
// its server, to grant it there when the holder lets go, and to give it up, leaving nothing
// locked, when a signal interrupts the caller, however many callers do so at once: the
// MooseFS and CephFS clients. Any other FUSE client may keep an interrupted request waiting
// (the GlusterFS client, with many waiters interrupted at once, stopped answering every
// request of its mount), and is never given one.
bool FuseClientTakesBlockingLocks(int fd);

}  // namespace korvel::platform
