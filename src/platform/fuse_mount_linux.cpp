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

// The clients that take blocking requests and give them up when interrupted, as tried with
// many waiters from two machines: by the mount's type, or for a client that names itself only
// in the mount's source ("mfs#MASTER:PORT" on a mount of type "fuse"), by that.
constexpr std::string_view kBlockingLockTypes[] = {"fuse.ceph-fuse", "fuse.mfs"};
constexpr std::string_view kBlockingLockSources[] = {"mfs#"};

struct Mount {
  std::string Type;
  std::string Source;
};

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// A mountinfo field with its escapes (\ooo: a space, a tab, a '#' ...) undone.
std::string Unescaped(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
        IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The mount that holds device `dev`; empty when none is found.
Mount MountOf(dev_t dev) {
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
    Mount mount;
    words >> mount.Type >> mount.Source;
    mount.Source = Unescaped(mount.Source);
    return mount;
  }
  return {};
}

// Whether a mount with this type and source, as mountinfo gives them ("fuse.ceph-fuse" and
// "ceph-fuse"; "fuse" and "mfs#10.0.0.1:9421"), is of such a client.
bool IsBlockingLockClient(std::string_view type, std::string_view source) {
  for (std::string_view t : kBlockingLockTypes)
    if (type == t) return true;
  if (type != "fuse") return false;
  for (std::string_view prefix : kBlockingLockSources)
    if (source.substr(0, prefix.size()) == prefix) return true;
  return false;
}

}  // namespace

bool IsFuseMount(int fd) {
  struct statfs info;
  return fstatfs(fd, &info) == 0 && static_cast<long>(info.f_type) == kFuseSuperMagic;
}

bool FuseClientTakesBlockingLocks(int fd) {
  struct stat file;
  if (!IsFuseMount(fd) || fstat(fd, &file) != 0) return false;
  const Mount mount = MountOf(file.st_dev);
  return IsBlockingLockClient(mount.Type, mount.Source);
}

}  // namespace korvel::platform
