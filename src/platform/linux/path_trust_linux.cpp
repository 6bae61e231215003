// The way to a file is walked as the kernel walks it: from "/" (through the current
// directory's own path, for a relative name), one component at a time, each symbolic link's
// text put in its place, ".." taken from the directory reached. Every directory entered, every
// link read and the file found are looked at with lstat, so a directory that the name passes
// only through a link is judged as well as the link. What the walk cannot reach (a missing
// component, a loop of links, something that is no directory on the way) ends it: the open
// that follows fails there on its own.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/dos_name.h"
#include "platform/path_trust.h"

namespace korvel::platform {
namespace {

constexpr int kMostLinks = 40;  // the kernel's own limit for one path

std::string UserName(uid_t uid) {
  std::vector<char> buffer(4096);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return "";
  return found->pw_name;
}

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(4096);
  struct group entry;
  struct group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return "";
  return found->gr_name;
}

PathTrust Judge(const std::string& path, const struct stat& info) {
  PathTrust trust;
  const bool link = S_ISLNK(info.st_mode);
  // The mode says who may change a file's bytes or a directory's entries. A link's own mode
  // means nothing; a sticky directory lets each user change only their own entries in it; and
  // a device, a FIFO or a socket holds nothing that a write changes (a run refuses each anyway).
  const bool modeCounts =
      S_ISREG(info.st_mode) || (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) == 0);
  if (info.st_uid != 0)
    trust.Fault = TrustFault::OwnedByOther;
  else if (modeCounts && (info.st_mode & S_IWGRP) != 0)
    trust.Fault = TrustFault::GroupWritable;
  else if (modeCounts && (info.st_mode & S_IWOTH) != 0)
    trust.Fault = TrustFault::OthersWritable;
  if (trust.Fault == TrustFault::None) return trust;
  trust.HostPath = path;
  trust.IsLink = link;
  trust.Owner = info.st_uid;
  trust.Group = info.st_gid;
  trust.OwnerName = UserName(info.st_uid);
  trust.GroupName = GroupName(info.st_gid);
  return trust;
}

// Puts the components of `path` in front of those still to walk, in order.
void PushComponents(std::deque<std::string>& parts, const std::string& path) {
  std::vector<std::string> split;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    if (end > pos) split.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  for (auto it = split.rbegin(); it != split.rend(); ++it) parts.push_front(*it);
}

// The directory above `dir` ("" being "/", which is its own); `dir` is made of directories
// alone, no link, so its parent is the path without its last component. Only a way that
// starts at "." (a removed current directory) has no names left to take away.
std::string ParentOf(const std::string& dir) {
  if (dir.empty()) return dir;
  const std::size_t slash = dir.find_last_of('/');
  if (slash == std::string::npos || dir.compare(slash + 1, std::string::npos, "..") == 0)
    return dir + "/..";
  return dir.substr(0, slash);
}

std::string Named(const std::string& dir) { return dir.empty() ? "/" : dir; }

}  // namespace

bool RunsAsRoot() { return geteuid() == 0; }

PathTrust FirstEntryOthersMayChange(std::string_view dosName) {
  TrustedWays known;
  return FirstEntryOthersMayChange(dosName, known);
}

PathTrust FirstEntryOthersMayChange(std::string_view dosName, TrustedWays& known) {
  const std::string host = HostPath(dosName);
  // The directory reached so far: "" for "/", or "." where the current directory has no path
  // left (removed), whose own entry is then all that can be judged of the way to it.
  std::string dir;
  std::deque<std::string> parts;
  if (!host.empty() && host.front() == '/') {
    PushComponents(parts, host);
  } else if (char* cwd = getcwd(nullptr, 0); cwd != nullptr) {
    PushComponents(parts, std::string(cwd) + "/" + host);
    std::free(cwd);
  } else {
    dir = ".";
    PushComponents(parts, host);
  }
  struct stat info;
  // The root (or the current directory, when it has no path) judged once: only root may
  // change it, and no other user replace it.
  if (known.Directories.count(Named(dir)) == 0) {
    if (lstat(Named(dir).c_str(), &info) != 0) return {};
    if (PathTrust trust = Judge(Named(dir), info); trust.Fault != TrustFault::None) return trust;
    if (S_ISDIR(info.st_mode)) known.Directories.insert(Named(dir));
  }

  int links = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      dir = ParentOf(dir);
      continue;
    }
    const std::string next = dir + "/" + part;
    // A directory already judged, on a way of root's alone, stays as judged: no other user may
    // replace it or any directory above it, or change its owner or mode. A sticky directory
    // (/tmp) counts as well: others may add entries of their own there, but not rename or
    // remove root's, and each entry below it is judged on its own.
    if (known.Directories.count(next) != 0) {
      dir = next;
      continue;
    }
    if (lstat(next.c_str(), &info) != 0) return {};
    if (PathTrust trust = Judge(next, info); trust.Fault != TrustFault::None) return trust;
    if (S_ISDIR(info.st_mode)) known.Directories.insert(next);
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMostLinks) return {};
      std::string text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
      const ssize_t length = readlink(next.c_str(), text.data(), text.size());
      if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return {};
      text.resize(static_cast<std::size_t>(length));
      if (text.front() == '/') dir.clear();
      PushComponents(parts, text);
      continue;
    }
    if (!S_ISDIR(info.st_mode) && !parts.empty()) return {};
    dir = next;
  }
  return {};
}

std::string TrustFaultReason(const PathTrust& trust) {
  const std::string kind = trust.IsLink ? "a symbolic link " : "";
  switch (trust.Fault) {
    case TrustFault::None:
      break;
    case TrustFault::OwnedByOther:
      return kind + "owned by user " +
             (trust.OwnerName.empty() ? std::to_string(trust.Owner) : trust.OwnerName);
    case TrustFault::GroupWritable:
      return kind + "writable by group " +
             (trust.GroupName.empty() ? std::to_string(trust.Group) : trust.GroupName);
    case TrustFault::OthersWritable:
      return kind + "writable by others";
  }
  return "";
}

std::string RunAsBoardUserAdvice(const PathTrust& trust, std::string_view command) {
  const std::string rest = " -- " + std::string(command);
  if (trust.Fault == TrustFault::OwnedByOther) {
    if (!trust.OwnerName.empty())
      return "run it as the board's user: runuser -u " + trust.OwnerName + rest;
    return "run it as the board's user: setpriv --reuid=" + std::to_string(trust.Owner) +
           " --regid=" + std::to_string(trust.Group) + " --clear-groups" + rest;
  }
  return "run it as the board's user: runuser -u <the node's user>" + rest +
         ", or let root alone write " + trust.HostPath;
}

}  // namespace korvel::platform
