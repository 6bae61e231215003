// The write gate: which mounts get it, read from the lines of /proc/self/mountinfo, and a
// writer that waits for another process's hold of it and goes on once that is let go.
#include "platform/linux/write_gate_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/sharing_claims.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ChildProcess;
using test::ScratchDir;
using test::WriteFile;

constexpr const char* kMountinfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "54 32 0:44 / /bbs rw,nosuid,nodev,relatime - fuse mfs#10.0.0.1:9421 rw,allow_other\n"
    "55 32 0:45 / /bbs2 rw,relatime shared:7 master:3 - fuse.glusterfs 10.0.0.1:board rw\n"
    "56 32 0:46 / /bbs3 rw,relatime - fuse.ceph-fuse ceph-fuse rw,allow_other\n"
    "57 32 0:47 / /bbs4 rw,relatime - fuse.sshfs me@host: rw";

TEST(WriteGate, MountsOtherThanTheClientsKnownNotToStallGetTheGate) {
  struct Case {
    unsigned Major, Minor;
    const char* Type;
    bool Gated;
  };
  for (const Case& c : {Case{0, 44, "fuse", true}, Case{0, 45, "fuse.glusterfs", false},
                        Case{0, 46, "fuse.ceph-fuse", false}, Case{0, 47, "fuse.sshfs", true},
                        Case{8, 1, "ext4", true}, Case{0, 99, "", true}}) {
    SCOPED_TRACE(std::to_string(c.Major) + ":" + std::to_string(c.Minor));
    const std::string_view type = MountTypeIn(kMountinfo, makedev(c.Major, c.Minor));
    EXPECT_EQ(type, c.Type);
    EXPECT_EQ(TypeNeedsWriteGate(type), c.Gated);
  }
  // A device whose numbers begin another's is not taken for it.
  EXPECT_EQ(MountTypeIn("54 32 0:440 / /x rw - fuse.ceph-fuse c rw\n", makedev(0, 44)), "");
}

long long NowMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

TEST(WriteGate, AWriterWaitsForAnotherProcessesHoldAndGetsItWhenLetGo) {
  ScratchDir dir;
  const std::string path = dir.At("KORVEL.DAT");
  WriteFile(path, std::string(104, '\0'));
  ChildProcess holder([&](ChildProcess& self) {
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0 || EnterWriteGate(fd) != 0) return 1;
    self.Signal();
    self.WaitForRelease();
    usleep(150 * 1000);
    return LeaveWriteGate(fd);
  });
  ASSERT_TRUE(holder.WaitForSignal());
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // Only the gate's byte is held: the record regions and the sharing bytes around it are free.
  struct flock beside {};
  beside.l_type = F_WRLCK;
  beside.l_whence = SEEK_SET;
  beside.l_start = static_cast<off_t>(kSharingBase);
  beside.l_len = static_cast<off_t>(kWriteGateByte - kSharingBase);
  EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &beside), 0);
  beside.l_type = F_UNLCK;
  fcntl(fd, F_OFD_SETLK, &beside);

  holder.Release();
  const long long started = NowMs();
  EXPECT_EQ(EnterWriteGate(fd), 0);
  const long long waited = NowMs() - started;
  EXPECT_GE(waited, 100);  // it waited for the holder, which lets go 150 ms after the release
  EXPECT_EQ(LeaveWriteGate(fd), 0);
  EXPECT_EQ(holder.Wait(), 0);
  close(fd);
}

}  // namespace
}  // namespace korvel::platform
