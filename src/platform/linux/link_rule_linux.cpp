// The link rule (link_rule_linux.h). A path without a link anywhere in it, which is what a board
// holds nearly always, is opened in one call: openat2 with RESOLVE_NO_SYMLINKS, which fails
// with ELOOP at the first link. Only then is the path walked a component at a time, each one
// entered through an O_PATH descriptor of the directory before it: the owner judged is that of
// the very link whose text is followed, the text is resolved from the link's own directory, as
// the host resolves it, and the target judged is the one entered. The last component's target
// is judged by a stat before it is opened (an open of a device may do something by itself),
// and the file that the open then gives must be that target, else it is closed unwritten.
#include "platform/linux/link_rule_linux.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/dos_name_linux.h"

namespace korvel::platform {

namespace {

// As many links as the host follows in one path before it gives ELOOP.
constexpr int kMaxLinks = 40;

// A descriptor closed when it goes out of scope, keeping the errno of what failed before.
class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ~ScopedFd() { Reset(-1); }
  ScopedFd(ScopedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept {
    Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  void Reset(int fd) {
    if (fd_ >= 0) {
      const int saved = errno;
      close(fd_);
      errno = saved;
    }
    fd_ = fd;
  }
  int fd_;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The components of a path, in order; a path that ends with a separator ends with "." so that
// its last name must be a directory.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) parts.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  if (parts.empty() || path.back() == '/') parts.push_back(".");
  return parts;
}

// The text of the link held by `linkFd`; false with errno set when it cannot be read.
bool ReadLinkText(int linkFd, std::string& text) {
  text.assign(PATH_MAX, '\0');
  const ssize_t n = readlinkat(linkFd, "", text.data(), text.size());
  if (n < 0) return false;
  if (static_cast<size_t>(n) >= text.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  text.resize(static_cast<size_t>(n));
  return true;
}

// Where a walk ended: the directory that holds the last component, and its name there, which
// is no link (or is missing). `Judged`: the name was reached through a link, whose target was
// judged as `Target`.
struct Place {
  ScopedFd Dir;
  std::string Name;
  bool Judged = false;
  struct stat Target {};
};

struct Walk {
  LinkVerdict& Verdict;
  int Links = 0;
};

bool Refuse(Walk& walk, LinkRefusal why, std::string linkPath, uid_t linkOwner = 0,
            uid_t targetOwner = 0) {
  walk.Verdict.Refusal = why;
  walk.Verdict.LinkPath = std::move(linkPath);
  walk.Verdict.LinkOwner = linkOwner;
  walk.Verdict.TargetOwner = targetOwner;
  errno = EACCES;
  return false;
}

// The link held by `link` counts against the walk's limit; its text.
bool TakeLink(Walk& walk, int link, std::string& text) {
  if (++walk.Links > kMaxLinks) {
    errno = ELOOP;
    return false;
  }
  return ReadLinkText(link, text);
}

bool Locate(Walk& walk, int base, std::string_view path, const std::string& shownBase,
            bool followLast, bool create, Place& out);

// Enters the component `name` of the directory `dir` (spelled `shown` so far), which must be a
// directory or a link that the rule follows to one.
bool Enter(Walk& walk, ScopedFd& dir, std::string_view name, std::string& shown) {
  const std::string component(name);
  ScopedFd next(openat(dir.Get(), component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (next.Get() < 0) return false;
  struct stat info;
  if (fstat(next.Get(), &info) != 0) return false;
  std::string here = JoinHostPath(shown, name);
  if (S_ISLNK(info.st_mode)) {
    std::string text;
    if (!TakeLink(walk, next.Get(), text)) return false;
    Place sub;
    if (!Locate(walk, dir.Get(), text, shown, true, false, sub)) return false;
    ScopedFd target(
        openat(sub.Dir.Get(), sub.Name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (target.Get() < 0) return false;
    struct stat targetInfo;
    if (fstat(target.Get(), &targetInfo) != 0) return false;
    if (!LinkMayBeFollowed(info.st_uid, targetInfo.st_uid))
      return Refuse(walk, LinkRefusal::DirectoryNotOwned, here, info.st_uid, targetInfo.st_uid);
    next = std::move(target);
  } else if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  dir = std::move(next);
  shown = std::move(here);
  return true;
}

// Walks `path` from the directory `base` (spelled `shownBase`) to its last component, following
// that one too when `followLast`, every link by the rule.
bool Locate(Walk& walk, int base, std::string_view path, const std::string& shownBase,
            bool followLast, bool create, Place& out) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  const bool absolute = path.front() == '/';
  ScopedFd dir(absolute ? open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                        : openat(base, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return false;
  std::string shown = absolute ? std::string("/") : shownBase;
  const std::vector<std::string_view> parts = Components(path);
  for (size_t i = 0; i + 1 < parts.size(); ++i)
    if (!Enter(walk, dir, parts[i], shown)) return false;

  const std::string last(parts.back());
  if (followLast) {
    ScopedFd link(openat(dir.Get(), last.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (link.Get() < 0 && errno != ENOENT) return false;
    if (link.Get() >= 0 && fstat(link.Get(), &info) != 0) return false;
    if (link.Get() >= 0 && S_ISLNK(info.st_mode)) {
      const std::string linkPath = JoinHostPath(shown, last);
      std::string text;
      if (!TakeLink(walk, link.Get(), text)) return false;
      Place sub;
      if (!Locate(walk, dir.Get(), text, shown, true, create, sub)) return false;
      struct stat target;
      if (fstatat(sub.Dir.Get(), sub.Name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return false;
        // A link to nothing: an open fails as the host fails it; a create would make the
        // target, which only a trusted link may lead it to.
        if (create && !LinkMayBeFollowed(info.st_uid, static_cast<uid_t>(-1)))
          return Refuse(walk, LinkRefusal::DanglingNotOwned, linkPath, info.st_uid, info.st_uid);
        out = std::move(sub);
        return true;
      }
      if (!LinkMayBeFollowed(info.st_uid, target.st_uid))
        return Refuse(walk, LinkRefusal::TargetNotOwned, linkPath, info.st_uid, target.st_uid);
      out = std::move(sub);
      out.Judged = true;
      out.Target = target;
      return true;
    }
  }
  out.Dir = std::move(dir);
  out.Name = last;
  out.Judged = false;
  return true;
}

// openat2 where the kernel has it (5.6 and later): false when it gave no answer to go by.
bool OpenWithoutLinks(const std::string& path, int flags, mode_t mode, int& fd) {
  static bool missing = false;
  if (missing) return false;
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS;
  fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
  if (fd >= 0) return true;
  // A link on the way; a kernel without the call, or one that refuses it (a container's
  // filter), or flags it does not take with O_PATH: the walk answers.
  if (errno == ENOSYS || errno == EPERM) missing = true;
  return errno != ELOOP && errno != ENOSYS && errno != EPERM && errno != EINVAL;
}

}  // namespace

bool LinkMayBeFollowed(uid_t linkOwner, uid_t targetOwner) {
  return linkOwner == geteuid() || linkOwner == 0 || linkOwner == targetOwner;
}

bool RefusesHardLink(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_nlink > 1 && info.st_uid != geteuid();
}

int OpenByLinkRule(const std::string& path, int flags, mode_t mode, bool create,
                   LinkVerdict& verdict) {
  verdict = LinkVerdict{};
  int fd = -1;
  if (OpenWithoutLinks(path, flags, mode, fd)) return fd;

  const bool exclusive = (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0;
  Walk walk{verdict};
  Place place;
  if (!Locate(walk, AT_FDCWD, path, std::string(), !exclusive, create || (flags & O_CREAT) != 0,
              place))
    return -1;
  fd = openat(place.Dir.Get(), place.Name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    // A link put where the walk found none.
    if (errno == ELOOP && !exclusive) Refuse(walk, LinkRefusal::Changed, path);
    return -1;
  }
  struct stat opened;
  if (place.Judged && (fstat(fd, &opened) != 0 || !SameFile(opened, place.Target))) {
    close(fd);
    Refuse(walk, LinkRefusal::Changed, path);
    return -1;
  }
  return fd;
}

bool IsDanglingLinkNotOwned(const std::string& path) {
  struct stat link, target;
  return lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
         !LinkMayBeFollowed(link.st_uid, static_cast<uid_t>(-1)) &&
         stat(path.c_str(), &target) != 0 && errno == ENOENT;
}

const char* LinkRefusalReason(LinkRefusal refusal) {
  switch (refusal) {
    case LinkRefusal::None:
      break;
    case LinkRefusal::TargetNotOwned:
      return "a symbolic link owned by another user to a file it does not own";
    case LinkRefusal::DirectoryNotOwned:
      return "a symbolic link owned by another user to a directory it does not own";
    case LinkRefusal::DanglingNotOwned:
      return "a symbolic link owned by another user to a file that does not exist";
    case LinkRefusal::Changed:
      return "a symbolic link that changed while it was being opened";
    case LinkRefusal::HardLinkNotOwned:
      return "a file with more than one name (a hard link) owned by another user";
  }
  return "";
}

}  // namespace korvel::platform
