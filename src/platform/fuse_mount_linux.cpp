// FUSE mounts recognised by the file system's magic number, and their clients by the mount's
// type in /proc/self/mountinfo.
#include "platform/fuse_mount_linux.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace korvel::platform {

namespace {

constexpr long kFuseSuperMagic = 0x65735546;  // "FUse", for fuse and fuseblk mounts alike

// The clients (by the mount's type) that take blocking requests and give them up when
// interrupted, as tried with many waiters at once, more on one mount than a FUSE client
// usually has threads for requests.
constexpr std::string_view kBlockingLockTypes[] = {"fuse.ceph-fuse"};

// The type of the mount that holds device `dev` ("fuse.ceph-fuse"); "" when none is found.
std::string MountType(dev_t dev) {
  std::ifstream info("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  std::string line;
  while (std::getline(info, line)) {
    // "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER-OPTIONS"
    std::istringstream words(line);
    std::string id, parent, device, word;
    if (!(words >> id >> parent >> device) || device != wanted) continue;
    while (words >> word && word != "-") {
    }
    return words >> word ? word : "";
  }
  return "";
}

}  // namespace

bool IsFuseMount(int fd) {
  struct statfs info;
  return fstatfs(fd, &info) == 0 && static_cast<long>(info.f_type) == kFuseSuperMagic;
}

bool FuseClientTakesBlockingLocks(int fd) {
  struct stat file;
  if (!IsFuseMount(fd) || fstat(fd, &file) != 0) return false;
  const std::string type = MountType(file.st_dev);
  for (std::string_view t : kBlockingLockTypes)
    if (type == t) return true;
  return false;
}

}  // namespace korvel::platform
