// Whether a file lives on a FUSE mount: a file system served by a program of its own, such as
// the GlusterFS and MooseFS clients, whose locks and caches do not behave as a local disk's;
// and, for such a mount, whether its client is one that stalls writes that meet
// (write_gate_linux.h).
#pragma once
#include <sys/types.h>

#include <string_view>

namespace korvel::platform {

// True when the file open on `fd` is on a FUSE mount (one fstatfs).
bool IsFuseMount(int fd);

// What the file services need to know of a file's mount.
struct MountKind {
  // A FUSE mount, whatever its client: the kernel keeps the pages of a FUSE file whatever its
  // server's locks say, and a client may hold back writes, so its locks leave the cache stale
  // (cache_coherence_linux.h). The NFS and CIFS clients refresh their caches at a lock
  // themselves.
  bool Fuse = false;
  // Writes that several opens make to one file go through the write gate.
  bool GatesWrites = false;
};

// The kind of the mount of `device`, which the file open on `fd` is on: asked once per device
// (one fstatfs, and for a FUSE mount one read of /proc/self/mountinfo), since a device's file
// system does not change while a file of it is open.
MountKind KindOfMount(int fd, dev_t device);

// The file system type of the mount of `device` in the text of /proc/self/mountinfo, or empty
// when no line names the device.
std::string_view MountTypeIn(std::string_view mountinfo, dev_t device);

// Whether writes on a FUSE mount of this type go through the write gate: every type but those
// of the clients measured not to stall writes that meet (GlusterFS's and ceph-fuse's), and a
// mount whose type cannot be found.
bool TypeNeedsWriteGate(std::string_view type);

}  // namespace korvel::platform
