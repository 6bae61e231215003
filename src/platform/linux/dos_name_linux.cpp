// DOS names to host paths. The board's software and its sysop write names in any case, with
// backslashes; the files on this host may be stored in any case too. The whole name is looked
// up first with one stat under the spelling given, which finds nearly every name of a board;
// only when that misses is each component looked up so, and a directory read and compared
// ignoring ASCII case where a component misses.
#include "platform/linux/dos_name_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/dos_name.h"
#include "platform/linux/link_rule_linux.h"

namespace korvel::platform {

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The entry of `directory` whose name equals `component` ignoring ASCII case; the exact
// spelling where the directory holds it, otherwise of several such entries the one that sorts
// first, so the answer never depends on the directory's order. The entries are read straight
// from the descriptor the link rule opened, a buffer at a time until the host says there are
// no more: a directory stream around it would first look at the descriptor's kind and flags
// and set them again, three calls that the open already answered.
// `listed` (when given) says whether the directory could be opened and read at all.
bool FindFoldedEntry(const std::string& directory, std::string_view component, std::string& found,
                     bool* listed = nullptr) {
  // Listed only where the link rule lets the directory be opened: a directory behind a link
  // that the rule refuses shows no names, and the open that follows names the link.
  LinkVerdict verdict;
  const int fd = OpenByLinkRule(directory.empty() ? "." : directory,
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, false, verdict);
  if (listed != nullptr) *listed = fd >= 0;
  if (fd < 0) return false;
  constexpr std::size_t kListingBuffer = 32 * 1024;
  std::unique_ptr<dirent64[]> buffer(new dirent64[kListingBuffer / sizeof(dirent64)]);
  char* const bytes = reinterpret_cast<char*>(buffer.get());
  bool any = false;
  bool exact = false;
  for (;;) {
    const ssize_t got = getdents64(fd, bytes, kListingBuffer / sizeof(dirent64) * sizeof(dirent64));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const dirent64* entry = reinterpret_cast<const dirent64*>(bytes + at);
      if (entry->d_reclen == 0) break;
      at += entry->d_reclen;
      std::string_view name(entry->d_name);
      if (exact || !EqualIgnoringAsciiCase(name, component)) continue;
      exact = name == component;
      if (!any || exact || name < std::string_view(found)) found.assign(name);
      any = true;
    }
  }
  close(fd);
  return any;
}

}  // namespace

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string path = directory;
  if (path.back() != '/') path += '/';
  path.append(name);
  return path;
}

namespace {

// DOS takes a name up to its first zero byte.
std::string_view UpToZero(std::string_view dosName) {
  if (size_t zero = dosName.find('\0'); zero != std::string_view::npos)
    return dosName.substr(0, zero);
  return dosName;
}

// Calls `each` with every non-empty component of the name, in order; the path starts at the
// root when the name starts with a separator.
template <typename Each>
std::string WalkComponents(std::string_view dosName, Each each) {
  std::string path;
  if (!dosName.empty() && IsSeparator(dosName.front())) path.push_back('/');
  size_t pos = 0;
  while (pos < dosName.size()) {
    size_t end = pos;
    while (end < dosName.size() && !IsSeparator(dosName[end])) ++end;
    std::string_view component = dosName.substr(pos, end - pos);
    pos = end + 1;
    if (!component.empty()) each(path, component);
  }
  return path;
}

// A name that ends with a separator names a directory; its path keeps saying so.
void KeepTrailingSeparator(std::string_view dosName, std::string& path) {
  if (!dosName.empty() && IsSeparator(dosName.back()) && !path.empty() && path.back() != '/')
    path += '/';
}

}  // namespace

std::string SpelledHostPath(std::string_view dosName) {
  dosName = UpToZero(dosName);
  std::string path = WalkComponents(dosName, [](std::string& path, std::string_view component) {
    path = JoinHostPath(path, component);
  });
  KeepTrailingSeparator(dosName, path);
  return path;
}

namespace {

// HostPath the long way: each component looked up in turn.
std::string HostPathByComponents(std::string_view dosName) {
  // Once a component is missing nothing below it exists, so no more directories are read.
  bool missing = false;
  std::string path =
      WalkComponents(dosName, [&missing](std::string& path, std::string_view component) {
        std::string exact = JoinHostPath(path, component);
        struct stat info;
        if (missing || component == "." || component == ".." || lstat(exact.c_str(), &info) == 0) {
          path = std::move(exact);
          return;
        }
        std::string found;
        if (errno == ENOENT && FindFoldedEntry(path, component, found)) {
          path = JoinHostPath(path, found);
        } else {
          path = std::move(exact);
          missing = true;
        }
      });
  KeepTrailingSeparator(dosName, path);
  return path;
}

}  // namespace

std::string HostPathOfMissing(std::string_view dosName) {
  dosName = UpToZero(dosName);
  size_t cut = dosName.size();
  while (cut > 0 && !IsSeparator(dosName[cut - 1])) --cut;
  const std::string_view last = dosName.substr(cut);
  if (last.empty() || last == "." || last == "..") return HostPathByComponents(dosName);
  // The directory as written: when it is there so, HostPath would take it so, component by
  // component, and only the last component is left to find. Its listing's open is what says
  // so; a directory that does not open as written is left to the walk by components (which,
  // for one that is there but may not be read, comes to the name as written too).
  const std::string directory = cut == 0 ? std::string() : SpelledHostPath(dosName.substr(0, cut));
  std::string found;
  bool listed = false;
  if (FindFoldedEntry(directory, last, found, &listed)) return JoinHostPath(directory, found);
  return listed ? JoinHostPath(directory, last) : HostPathByComponents(dosName);
}

std::string HostPath(std::string_view dosName) {
  dosName = UpToZero(dosName);
  // Every component there as written: each one's own look would take it so.
  const std::string spelled = SpelledHostPath(dosName);
  struct stat info;
  if (!spelled.empty() && lstat(spelled.c_str(), &info) == 0) return spelled;
  if (!spelled.empty() && errno == ENOENT) return HostPathOfMissing(dosName);
  return HostPathByComponents(dosName);
}

}  // namespace korvel::platform
