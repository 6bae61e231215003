// Whether a file lives on a FUSE mount: a file system served by a program of its own, such as
// the GlusterFS and MooseFS clients, whose locks and caches do not behave as a local disk's.
#pragma once

namespace korvel::platform {

// True when the file open on `fd` is on a FUSE mount (one fstatfs).
bool IsFuseMount(int fd);

}  // namespace korvel::platform
