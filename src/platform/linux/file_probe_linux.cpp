// The board check's look at files on Linux: stat and faccessat for what a name is and may do,
// F_OFD_GETLK for the locks and sharing claims of other opens. An open-file-description lock
// does not name its process, so its holder is found among the processes' open files
// (/proc/PID/fdinfo lists the locks of each).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/dos_name.h"
#include "platform/file_probe.h"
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

std::string ProcessText(long pid) {
  const std::string name = CommandOf(pid);
  return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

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
  const uint64_t lockFirst = std::stoull(start);
  const uint64_t lockLast = end == "EOF" ? UINT64_MAX : std::stoull(end);
  return lockFirst <= last && first <= lockLast;
}

// The process other than this one that holds an open-file-description lock on bytes `first`
// to `last` of the file; 0 when none is found.
long FindOfdHolder(const struct stat& file, uint64_t first, uint64_t last) {
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long>(file.st_ino));
  const std::string fileId(id);
  const long self = static_cast<long>(getpid());
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  long holder = 0;
  while (holder == 0) {
    dirent* entry = readdir(proc);
    if (entry == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid == self) continue;
    const std::string fdinfo = "/proc/" + std::string(entry->d_name) + "/fdinfo";
    DIR* fds = opendir(fdinfo.c_str());
    if (fds == nullptr) continue;
    while (holder == 0) {
      dirent* fd = readdir(fds);
      if (fd == nullptr) break;
      if (fd->d_name[0] == '.') continue;
      std::ifstream info(fdinfo + "/" + fd->d_name);
      for (std::string line; std::getline(info, line);) {
        // A line with "->" is a request waiting for the lock, not a lock held.
        if (line.rfind("lock:", 0) == 0 && line.find("->") == std::string::npos &&
            LockLineMeets(line, fileId, first, last)) {
          holder = pid;
          break;
        }
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return holder;
}

// Who holds the lock that F_OFD_GETLK found on the file open on `fd`.
std::string HolderOf(int fd, const struct flock& found) {
  if (found.l_pid > 0) return ProcessText(found.l_pid);
  struct stat file;
  if (fstat(fd, &file) != 0) return std::string();
  const uint64_t first = static_cast<uint64_t>(found.l_start);
  const uint64_t last =
      found.l_len == 0 ? UINT64_MAX : first + static_cast<uint64_t>(found.l_len) - 1;
  const long pid = FindOfdHolder(file, first, last);
  return pid == 0 ? std::string() : ProcessText(pid);
}

}  // namespace

EntryInfo ProbeEntry(std::string_view dosName) {
  EntryInfo entry{};
  entry.HostPath = HostPath(dosName);
  const std::string last = LastComponent(entry.HostPath);
  entry.Hidden = !last.empty() && last.front() == '.' && last != "." && last != "..";
  struct stat info;
  if (stat(entry.HostPath.c_str(), &info) != 0) {
    if (errno == EACCES) {
      entry.Kind = EntryKind::Unreachable;
    } else {
      struct stat directory;
      const std::string parent = DirectoryOf(entry.HostPath);
      const bool parentThere = stat(parent.c_str(), &directory) == 0 && S_ISDIR(directory.st_mode);
      entry.Kind = errno == ENOENT && parentThere ? EntryKind::Missing : EntryKind::PathMissing;
    }
    return entry;
  }
  if (S_ISREG(info.st_mode)) {
    entry.Kind = EntryKind::PlainFile;
    entry.Size = static_cast<uint64_t>(info.st_size);
  } else if (S_ISDIR(info.st_mode)) {
    entry.Kind = EntryKind::Directory;
  } else {
    entry.Kind = EntryKind::Other;
  }
  entry.Readable = MayAccess(entry.HostPath, R_OK);
  entry.Writable = MayAccess(entry.HostPath, W_OK);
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

HeldBy ProbeSharing(std::string_view dosName, uint8_t openMode, bool create) {
  const std::string path = HostPath(dosName);
  const int fd = open(path.c_str(), kProbeOpenFlags);
  if (fd < 0) return {};
  HeldBy held{};
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const SharingClaim claim = create ? ClaimFor(kAccessReadWrite, kShareCompatibility)
                                      : ClaimFor(openMode & 0x07, openMode & 0x70);
    struct flock found {};
    if (SharingRefusedBy(fd, claim, found)) held = {true, HolderOf(fd, found), 0, 0};
  }
  close(fd);
  return held;
}

HeldBy ProbeRegion(DosHandle handle, uint32_t offset, uint32_t length, bool exclusive) {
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
  const uint64_t first = static_cast<uint64_t>(region.l_start);
  const uint64_t last =
      region.l_len == 0 ? UINT64_MAX : first + static_cast<uint64_t>(region.l_len) - 1;
  return {true, HolderOf(handle, region), first, last};
}

}  // namespace korvel::platform
