#include "platform/linux/write_gate_linux.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/lock_wait_linux.h"
#include "platform/sharing_claims.h"

namespace korvel::platform {

namespace {

struct flock GateByte(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(kWriteGateByte);
  lock.l_len = 1;
  lock.l_pid = 0;
  return lock;
}

// The mounts seen so far, by device, and whether they get the gate.
std::vector<std::pair<dev_t, bool>>& KnownMounts() {
  static auto* known = new std::vector<std::pair<dev_t, bool>>();
  return *known;
}

std::string_view Word(std::string_view line, std::size_t& at) {
  while (at < line.size() && line[at] == ' ') ++at;
  const std::size_t start = at;
  while (at < line.size() && line[at] != ' ') ++at;
  return line.substr(start, at - start);
}

}  // namespace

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

bool MountNeedsWriteGate(dev_t device) {
  for (const auto& [dev, gated] : KnownMounts())
    if (dev == device) return gated;
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const bool gated = TypeNeedsWriteGate(MountTypeIn(text, device));
  KnownMounts().emplace_back(device, gated);
  return gated;
}

int EnterWriteGate(int fd) {
  return WaitForHostLockOn(fd, GateByte(F_WRLCK), DeadlineAfter(kWriteGateWaitMs), true);
}

int LeaveWriteGate(int fd) {
  struct flock lock = GateByte(F_UNLCK);
  while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace korvel::platform
