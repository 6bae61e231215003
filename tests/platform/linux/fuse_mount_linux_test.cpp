// The kind of a file's mount: a local disk is no FUSE mount and gets no write gate, asked once
// per device; and which FUSE clients get the gate, read from the lines of /proc/self/mountinfo.
#include "platform/linux/fuse_mount_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ScratchDir;
using test::WriteFile;

TEST(FuseMount, ALocalFileIsOnNoFuseMountAndTheDevicesAnswerIsKept) {
  ScratchDir dir;
  WriteFile(dir.At("LOCAL.DAT"), "local");
  int fd = open(dir.At("LOCAL.DAT").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct stat info {};
  ASSERT_EQ(fstat(fd, &info), 0);
  EXPECT_FALSE(KindOfMount(fd, info.st_dev).Fuse);
  EXPECT_FALSE(KindOfMount(fd, info.st_dev).GatesWrites);
  close(fd);
  EXPECT_FALSE(KindOfMount(fd, info.st_dev).Fuse);  // the device's answer, kept
}

constexpr const char* kMountinfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "54 32 0:44 / /bbs rw,nosuid,nodev,relatime - fuse mfs#10.0.0.1:9421 rw,allow_other\n"
    "55 32 0:45 / /bbs2 rw,relatime shared:7 master:3 - fuse.glusterfs 10.0.0.1:board rw\n"
    "56 32 0:46 / /bbs3 rw,relatime - fuse.ceph-fuse ceph-fuse rw,allow_other\n"
    "57 32 0:47 / /bbs4 rw,relatime - fuse.sshfs me@host: rw";

TEST(FuseMount, MountsOtherThanTheClientsKnownNotToStallGetTheWriteGate) {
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

}  // namespace
}  // namespace korvel::platform
