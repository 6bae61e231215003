// FUSE mounts recognised by the file system's magic number, and their clients by the type in
// the mount table.
#include "platform/linux/fuse_mount_linux.h"

#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace korvel::platform {

namespace {

constexpr long kFuseSuperMagic = 0x65735546;  // "FUse", for fuse and fuseblk mounts alike

// The mounts seen so far, by device.
std::vector<std::pair<dev_t, MountKind>>& KnownMounts() {
  static auto* known = new std::vector<std::pair<dev_t, MountKind>>();
  return *known;
}

std::string_view Word(std::string_view line, std::size_t& at) {
  while (at < line.size() && line[at] == ' ') ++at;
  const std::size_t start = at;
  while (at < line.size() && line[at] != ' ') ++at;
  return line.substr(start, at - start);
}

}  // namespace

bool IsFuseMount(int fd) {
  struct statfs info;
  return fstatfs(fd, &info) == 0 && static_cast<long>(info.f_type) == kFuseSuperMagic;
}

MountKind KindOfMount(int fd, dev_t device) {
  for (const auto& [dev, kind] : KnownMounts())
    if (dev == device) return kind;
  MountKind kind;
  kind.Fuse = IsFuseMount(fd);
  if (kind.Fuse) {
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kind.GatesWrites = TypeNeedsWriteGate(MountTypeIn(text, device));
  }
  KnownMounts().emplace_back(device, kind);
  return kind;
}

// A line: ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS.
std::string_view MountTypeIn(std::string_view mountinfo, dev_t device) {
  const std::string numbers = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  while (!mountinfo.empty()) {
    const std::size_t end = mountinfo.find('\n');
    const std::string_view line = mountinfo.substr(0, end);
    mountinfo = end == std::string_view::npos ? std::string_view() : mountinfo.substr(end + 1);
    std::size_t at = 0;
    Word(line, at);
    Word(line, at);
    if (Word(line, at) != numbers) continue;
    const std::size_t dash = line.find(" - ", at);
    if (dash == std::string_view::npos) continue;
    at = dash + 3;
    return Word(line, at);
  }
  return {};
}

bool TypeNeedsWriteGate(std::string_view type) {
  return type != "fuse.glusterfs" && type != "fuse.ceph-fuse";
}

}  // namespace korvel::platform
