// The link rule for opens that write (link_rule_linux.h). Race-free by binding each step to
// what the one before found: the link's directory and the link itself are held by O_PATH
// descriptors, so the owner judged is that of the very link whose text is followed, and the
// text is resolved from that directory, as the host resolves a link. The target is judged by
// a stat before it is opened (an open of a device may do something by itself), and the file
// that the open then gives must be that target, else it is closed again unwritten.
#include "platform/linux/link_rule_linux.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korvel::platform {

namespace {

// A descriptor closed when it goes out of scope, keeping the errno of what failed before.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) {
      const int saved = errno;
      close(fd_);
      errno = saved;
    }
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

int Refused(LinkRefusal why, LinkRefusal& refusal) {
  refusal = why;
  errno = EACCES;
  return -1;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct PathParts {
  std::string Directory;  // "." for none, "/" for the root
  std::string Name;       // the last component
};

PathParts SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(1, '.'), path};
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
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

// The last component of `path` was a symbolic link when it was opened without following one.
int OpenThroughLink(const std::string& path, int flags, bool create, LinkRefusal& refusal) {
  const PathParts split = SplitPath(path);
  const ScopedFd dir(open(split.Directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return -1;
  const ScopedFd link(openat(dir.Get(), split.Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (link.Get() < 0) return -1;
  struct stat linkInfo;
  if (fstat(link.Get(), &linkInfo) != 0) return -1;
  // Replaced by something that is no link since the first open: opened as it is now.
  if (!S_ISLNK(linkInfo.st_mode)) return openat(dir.Get(), split.Name.c_str(), flags | O_NOFOLLOW);
  std::string text;
  if (!ReadLinkText(link.Get(), text)) return -1;

  const bool mine = linkInfo.st_uid == geteuid();
  struct stat target;
  if (fstatat(dir.Get(), text.c_str(), &target, 0) != 0) {
    // A link to nothing: an open fails as the host fails it; a create would make the target.
    if (errno == ENOENT && create && !mine) return Refused(LinkRefusal::DanglingNotOwned, refusal);
    return -1;
  }
  if (!mine && linkInfo.st_uid != target.st_uid)
    return Refused(LinkRefusal::TargetNotOwned, refusal);

  const int fd = openat(dir.Get(), text.c_str(), flags);
  if (fd < 0) return -1;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !SameFile(opened, target)) {
    close(fd);
    return Refused(LinkRefusal::Changed, refusal);
  }
  return fd;
}

}  // namespace

int OpenThroughSafeLink(const std::string& path, int flags, bool create, LinkRefusal& refusal) {
  refusal = LinkRefusal::None;
  const int fd = open(path.c_str(), flags | O_NOFOLLOW);
  if (fd >= 0 || errno != ELOOP) return fd;
  return OpenThroughLink(path, flags, create, refusal);
}

bool IsDanglingLinkNotOwned(const std::string& path) {
  struct stat link, target;
  return lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != geteuid() &&
         stat(path.c_str(), &target) != 0 && errno == ENOENT;
}

const char* LinkRefusalReason(LinkRefusal refusal) {
  switch (refusal) {
    case LinkRefusal::None:
      break;
    case LinkRefusal::TargetNotOwned:
      return "a symbolic link owned by another user to a file it does not own";
    case LinkRefusal::DanglingNotOwned:
      return "a symbolic link owned by another user to a file that does not exist";
    case LinkRefusal::Changed:
      return "a symbolic link that changed while it was being opened";
  }
  return "";
}

}  // namespace korvel::platform
