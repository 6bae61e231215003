// One write at a time to a file that several nodes write, on mounts whose client can stall
// writes that meet.
//
// A MooseFS client asks the master for the right to write a chunk before it sends the data,
// and gives it back when the data is stored. When two machines ask for the same chunk at
// nearly the same moment, the one that has to wait may wait about 30 seconds after the other
// has given it back (seen with MooseFS 3.0: two writers on two mounts, each writing 52 bytes
// to its own offset of one file and syncing, stalled once a minute each; with one exclusive
// lock around each write and its sync, tens of thousands of writes, none slower than 2 ms).
// Every node's writes to KORVEL.DAT meet there, since all of its records share one chunk. So
// on a FUSE mount, a write through a handle whose sharing lets other opens write the file is
// made under an exclusive lock on a reserved byte (kWriteGateByte), held from before the
// write until its data is at the server, and never while waiting for anything else.
//
// The GlusterFS and CephFS clients were measured not to stall so, and their mounts are spared
// the gate's two lock requests a write (a lone run about 5% slower with it); every other FUSE
// client, MooseFS's among them (it shows as plain "fuse"), gets it (fuse_mount_linux.h says
// which mount is which).
#pragma once
#include <cstdint>

namespace korvel::platform {

// How long a write waits for the gate before it is refused as a write into a locked region
// (a DOS lock violation, which the record transfers retry once a second). Each holder keeps
// it for one write and one sync.
constexpr uint32_t kWriteGateWaitMs = 2000;

// Takes the gate of the file open on `fd`: 0; ETIMEDOUT when other writers kept it for all of
// kWriteGateWaitMs; otherwise the errno of a lock request that failed.
int EnterWriteGate(int fd);

// Lets go of it: 0 or the errno.
int LeaveWriteGate(int fd);

}  // namespace korvel::platform
