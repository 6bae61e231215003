// The whole replace on Linux: the directory opened by the link rule (link_rule_linux.h) and
// every name after it taken relative to that descriptor, so that no link swapped in between
// is followed; the new file made by an exclusive create under a name of this process's own,
// written, fsync'ed, renamed over the old name, and the directory fsync'ed, so that the new
// name survives a power cut. The new file's name starts with a dot, which web servers do not
// serve.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/file_failure.h"
#include "platform/linux/dos_error_linux.h"
#include "platform/linux/file_failure_linux.h"
#include "platform/linux/host_directory_linux.h"
#include "platform/whole_file_replace.h"

namespace korvel::platform {
namespace {

constexpr mode_t kPageMode = 0644;
// New names tried after one that is taken (a file left by a process of the same number).
constexpr int kNewNameTries = 100;

uint16_t Failed(const std::string& path, int hostError) {
  NoteFileFailure(path, ReasonOfErrno(hostError));
  return DosErrorFromErrno(hostError);
}

// What holds the name now: nothing or a plain file may be replaced; 0 then, else the code
// with the failure noted.
uint16_t JudgePlace(int dir, const std::string& leaf, const std::string& path) {
  struct stat info;
  if (fstatat(dir, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? kDosOk : Failed(path, errno);
  if (S_ISREG(info.st_mode)) return kDosOk;
  if (S_ISLNK(info.st_mode)) {
    NoteFileFailure(path, kReplacedLinkReason, true);
    return kAccessDenied;
  }
  NoteFileFailure(path, NoPlainFileReason(info), true);
  return kAccessDenied;
}

// Every byte to the descriptor; 0 or the errno.
int WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int Sync(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// The new file under a name of its own beside the old one: its descriptor, or -1 with the
// errno in `err`.
int CreateNew(int dir, const std::string& leaf, std::string& name, int& err) {
  for (int n = 0; n < kNewNameTries; ++n) {
    name = "." + leaf + "." + std::to_string(getpid()) + "." + std::to_string(n) + ".new";
    int fd;
    do {
      fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  kPageMode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    err = errno;
    if (err != EEXIST) return -1;
  }
  return -1;
}

// Writes, syncs and closes the new file, and renames it over the old name: 0 or the errno.
int Publish(int dir, int fd, const std::string& name, const std::string& leaf,
            std::string_view bytes) {
  int err = WriteAll(fd, bytes);
  if (err == 0) err = Sync(fd);
  if (close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err == 0 && renameat(dir, name.c_str(), dir, leaf.c_str()) != 0) err = errno;
  return err;
}

}  // namespace

uint16_t ReplaceFileWhole(const std::string& hostPath, std::string_view bytes) {
  const SplitPath place = SplitHostPath(hostPath);
  if (place.Leaf.empty() || place.Leaf == "." || place.Leaf == "..") {
    NoteFileFailure(hostPath, kDirectoryNoFile, true);
    return kAccessDenied;
  }
  uint16_t code = kDosOk;
  const int dir = OpenDirectoryByLinkRule(place.Directory, code);
  if (dir < 0) return code;
  code = JudgePlace(dir, place.Leaf, hostPath);
  if (code == kDosOk) {
    std::string name;
    int err = 0;
    const int fd = CreateNew(dir, place.Leaf, name, err);
    if (fd < 0) {
      code =
          Failed(err == EACCES || err == EPERM || err == EROFS ? place.Directory : hostPath, err);
    } else if (err = Publish(dir, fd, name, place.Leaf, bytes); err != 0) {
      unlinkat(dir, name.c_str(), 0);
      code = Failed(hostPath, err);
    } else if (err = SyncDirectory(dir); err != 0) {
      code = Failed(place.Directory, err);
    }
  }
  close(dir);
  return code;
}

}  // namespace korvel::platform
