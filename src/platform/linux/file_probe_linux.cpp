// The board check's look at files on Linux: stat and faccessat for what a name is and may do,
// F_OFD_GETLK for the locks and sharing claims of other opens. An open-file-description lock
// does not name its process, so its holder is looked for among the processes' open files
// (/proc/PID/fdinfo lists the locks of each); a machine may hold hundreds of thousands of
// them, so the search gives up after a short while, and a check as a whole spends little more
// than a second on it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/dos_name.h"
#include "platform/file_failure.h"
#include "platform/file_probe.h"
#include "platform/linux/dos_name_linux.h"
#include "platform/linux/link_rule_linux.h"
#include "platform/linux/sharing_linux.h"

namespace korvel::platform {
namespace {

constexpr int kProbeOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The directory part of a host path: "." for a name in the current directory.
std::string DirectoryOf(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : trimmed.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool MayAccess(const std::string& path, int mode) {
  return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

std::string CommandOf(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

using Clock = std::chrono::steady_clock;
// How long one search for a holder may take, and all of a check's searches together.
constexpr auto kSearchBudget = std::chrono::milliseconds(500);
constexpr auto kAllSearchesBudget = std::chrono::milliseconds(1500);
Clock::duration searchesSpent{};

// Whether a lock line of /proc (".. OFDLCK ADVISORY WRITE -1 fe:00:1234 5 56") lies on the
// file `fileId` ("fe:00:1234") and overlaps bytes `first` to `last`.
bool LockLineMeets(const std::string& line, const std::string& fileId, uint64_t first,
                   uint64_t last) {
  std::istringstream words(line);
  std::string word;
  while (words >> word && word != fileId) {
  }
  if (word != fileId) return false;
  std::string start, end;
  if (!(words >> start >> end)) return false;
  const uint64_t lockFirst = std::strtoull(start.c_str(), nullptr, 10);
  const uint64_t lockLast = end == "EOF" ? UINT64_MAX : std::strtoull(end.c_str(), nullptr, 10);
  return lockFirst <= last && first <= lockLast;
}

// Whether the open file `fdinfo` ("/proc/PID/fdinfo/FD") holds a lock on the bytes.
bool FdHolds(const std::string& fdinfo, const std::string& fileId, uint64_t first, uint64_t last) {
  std::ifstream info(fdinfo);
  for (std::string line; std::getline(info, line);) {
    // A line with "->" is a request waiting for the lock, not a lock held.
    if (line.rfind("lock:", 0) == 0 && line.find("->") == std::string::npos &&
        LockLineMeets(line, fileId, first, last))
      return true;
  }
  return false;
}

// The process other than this one that holds an open-file-description lock on bytes `first`
// to `last` of the file; 0 when none is found before the search's time is up.
long FindOfdHolder(const struct stat& file, uint64_t first, uint64_t last) {
  const Clock::time_point start = Clock::now();
  const Clock::duration left = kAllSearchesBudget - searchesSpent;
  if (left <= Clock::duration::zero()) return 0;
  const Clock::time_point deadline = start + std::min<Clock::duration>(kSearchBudget, left);
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long>(file.st_ino));
  const std::string fileId(id);
  const long self = static_cast<long>(getpid());
  DIR* proc = opendir("/proc");
  long holder = 0;
  bool timeUp = false;
  while (proc != nullptr && holder == 0 && !timeUp) {
    dirent* entry = readdir(proc);
    if (entry == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid == self) continue;
    const std::string fdinfo = "/proc/" + std::string(entry->d_name) + "/fdinfo";
    DIR* fds = opendir(fdinfo.c_str());
    if (fds == nullptr) continue;
    while (holder == 0) {
      if (Clock::now() >= deadline) {
        timeUp = true;
        break;
      }
      dirent* fd = readdir(fds);
      if (fd == nullptr) break;
      if (fd->d_name[0] == '.') continue;
      if (FdHolds(fdinfo + "/" + fd->d_name, fileId, first, last)) holder = pid;
    }
    closedir(fds);
  }
  if (proc != nullptr) closedir(proc);
  searchesSpent += Clock::now() - start;
  return holder;
}

// Names the holder of the lock that F_OFD_GETLK found on the file open on `fd`: a classic
// lock names its process, an open-file-description lock (pid -1) is looked for.
void NameHolder(int fd, const struct flock& found, HeldBy& held) {
  long pid = found.l_pid > 0 ? static_cast<long>(found.l_pid) : 0;
  struct stat file;
  if (pid == 0 && fstat(fd, &file) == 0) {
    const uint64_t first = static_cast<uint64_t>(found.l_start);
    const uint64_t last =
        found.l_len == 0 ? UINT64_MAX : first + static_cast<uint64_t>(found.l_len) - 1;
    pid = FindOfdHolder(file, first, last);
  }
  held.HolderPid = pid;
  if (pid != 0) held.HolderName = CommandOf(pid);
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Resolved(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  std::string text(resolved);
  std::free(resolved);
  return text;
}

// The link's text, its target, and whether a run writes through it.
void ReadLink(const std::string& path, const struct stat& link, EntryInfo& entry) {
  entry.IsLink = true;
  char target[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  if (n > 0) entry.LinkTarget.assign(target, static_cast<std::size_t>(n));
  entry.ResolvedPath = Resolved(path);
  entry.LinkOwner = link.st_uid;
  struct stat info;
  const bool targetThere = stat(path.c_str(), &info) == 0;
  entry.TargetOwner = targetThere ? info.st_uid : link.st_uid;
  // A create through it is refused by the run's own test; a link to a file is judged by the
  // walk of the way to it (JudgeLinksOnTheWay).
  entry.LinkTrusted = !IsDanglingLinkNotOwned(path);
}

// Whether a run's walk of the path meets a link that the rule does not follow.
void JudgeLinksOnTheWay(const std::string& path, EntryInfo& entry) {
  LinkVerdict verdict;
  const int fd = OpenByLinkRule(path, O_PATH | O_CLOEXEC, 0, false, verdict);
  if (fd >= 0) close(fd);
  if (verdict.Refusal == LinkRefusal::None) return;
  entry.RefusedLink = FullPath(verdict.LinkPath);
  entry.LinkOwner = verdict.LinkOwner;
  entry.TargetOwner = verdict.TargetOwner;
}

}  // namespace

std::vector<std::string> NamesEndingIn(std::string_view dosDirectory, std::string_view suffix) {
  std::vector<std::string> names;
  LinkVerdict verdict;
  const std::string directory = HostPath(dosDirectory);
  const int fd = OpenByLinkRule(directory.empty() ? "." : directory,
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, false, verdict);
  if (fd < 0) return names;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return names;
  }
  while (dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.empty() || name[0] == '.' || entry->d_type == DT_DIR || name.size() < suffix.size())
      continue;
    if (EqualIgnoringAsciiCase(name.substr(name.size() - suffix.size()), suffix))
      names.emplace_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

EntryInfo ProbeEntry(std::string_view dosName) {
  EntryInfo entry{};
  entry.HostPath = HostPath(dosName);
  entry.LinkTrusted = true;
  const std::string last = LastComponent(entry.HostPath);
  entry.Hidden = !last.empty() && last.front() == '.' && last != "." && last != "..";
  const std::string path = WithoutTrailingSlashes(entry.HostPath);
  struct stat link;
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) ReadLink(path, link, entry);
  JudgeLinksOnTheWay(path, entry);
  struct stat info;
  if (stat(entry.HostPath.c_str(), &info) != 0) {
    const int err = errno;
    if (err == ENOTDIR && path != entry.HostPath && stat(path.c_str(), &info) == 0) {
      // A name of a directory ("DISPLAY\") that is there as something else.
    } else if (err == EACCES) {
      entry.Kind = EntryKind::Unreachable;
      return entry;
    } else if (entry.IsLink && (err == ENOENT || err == ELOOP)) {
      entry.Kind = EntryKind::DanglingLink;
      return entry;
    } else if (err == ENOTDIR) {
      entry.Kind = EntryKind::PathNoDirectory;
      return entry;
    } else {
      struct stat directory;
      const std::string parent = DirectoryOf(entry.HostPath);
      const bool parentThere = stat(parent.c_str(), &directory) == 0 && S_ISDIR(directory.st_mode);
      entry.Kind = err == ENOENT && parentThere ? EntryKind::Missing : EntryKind::PathMissing;
      return entry;
    }
  }
  if (S_ISREG(info.st_mode)) {
    entry.Kind = EntryKind::PlainFile;
    entry.Size = static_cast<uint64_t>(info.st_size);
    entry.Links = static_cast<uint32_t>(info.st_nlink);
    entry.HardLinkRefused = RefusesHardLink(info);
    if (entry.HardLinkRefused) entry.TargetOwner = info.st_uid;
  } else if (S_ISDIR(info.st_mode)) {
    entry.Kind = EntryKind::Directory;
  } else {
    entry.Kind = EntryKind::Other;
  }
  entry.Readable = MayAccess(path, R_OK);
  entry.Writable = MayAccess(path, W_OK);
  entry.ReadOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return entry;
}

bool MayCreateIn(std::string_view dosName, std::string& directory) {
  directory = DirectoryOf(HostPath(dosName));
  struct stat info;
  if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return MayAccess(directory, W_OK | X_OK);
}

std::string CurrentDirectory() {
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return buffer;
}

std::string ResolvedDirectory(std::string_view dosName) {
  return Resolved(WithoutTrailingSlashes(HostPath(dosName)));
}

bool NoRoomFor(std::string_view dosName, bool isDirectory) {
  const std::string path = HostPath(dosName);
  const std::string directory = isDirectory ? WithoutTrailingSlashes(path) : DirectoryOf(path);
  struct statvfs room;
  if (statvfs(directory.c_str(), &room) != 0 || room.f_blocks == 0) return false;
  // The blocks kept for the superuser are this user's too when the check runs as root.
  return (geteuid() == 0 ? room.f_bfree : room.f_bavail) == 0;
}

HeldBy ProbeSharing(std::string_view dosName, uint8_t openMode, bool create, bool nameHolder) {
  const std::string path = HostPath(dosName);
  // The kind first: an open of a FIFO would let a writer that waits for a reader through.
  struct stat before;
  if (stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return {};
  LinkVerdict verdict;
  const int fd = OpenByLinkRule(path, kProbeOpenFlags, 0, false, verdict);
  if (fd < 0) return {};
  HeldBy held{};
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const uint8_t access = create ? kAccessReadWrite : static_cast<uint8_t>(openMode & 0x07);
    const SharingClaim claim = create ? ClaimFor(kAccessReadWrite, kShareCompatibility)
                                      : ClaimFor(access, openMode & 0x70);
    struct flock found {};
    if (SharingRefusedBy(fd, claim, found)) {
      held.Busy = true;
    } else if (access != kAccessRead) {
      // A writable open takes the guard for its own check, so another's guard held keeps it
      // out; a shared lock is refused by that exclusive one, and only by that.
      found = {};
      found.l_type = F_RDLCK;
      found.l_whence = SEEK_SET;
      found.l_start = static_cast<off_t>(kSharingGuardByte);
      found.l_len = 1;
      while (fcntl(fd, F_OFD_GETLK, &found) != 0 && errno == EINTR) {
      }
      held.Busy = held.Guard = found.l_type == F_WRLCK;
    }
    if (held.Busy && nameHolder) NameHolder(fd, found, held);
  }
  close(fd);
  return held;
}

HeldBy ProbeRegion(DosHandle handle, uint32_t offset, uint32_t length, bool exclusive,
                   bool nameHolder) {
  if (length == 0) return {};
  struct flock region {};
  region.l_type = exclusive ? F_WRLCK : F_RDLCK;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(offset);
  region.l_len = static_cast<off_t>(length);
  while (fcntl(handle, F_OFD_GETLK, &region) != 0) {
    if (errno != EINTR) return {};
  }
  if (region.l_type == F_UNLCK) return {};
  HeldBy held{};
  held.Busy = true;
  held.First = static_cast<uint64_t>(region.l_start);
  held.Last = region.l_len == 0 ? UINT64_MAX : held.First + static_cast<uint64_t>(region.l_len) - 1;
  if (nameHolder) NameHolder(handle, region, held);
  return held;
}

}  // namespace korvel::platform
