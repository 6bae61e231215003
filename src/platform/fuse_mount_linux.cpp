// FUSE mounts recognised by the file system's magic number.
#include "platform/fuse_mount_linux.h"

#include <sys/vfs.h>

namespace korvel::platform {

namespace {

constexpr long kFuseSuperMagic = 0x65735546;  // "FUse", for fuse and fuseblk mounts alike

}  // namespace

bool IsFuseMount(int fd) {
  struct statfs info;
  return fstatfs(fd, &info) == 0 && static_cast<long>(info.f_type) == kFuseSuperMagic;
}

}  // namespace korvel::platform
