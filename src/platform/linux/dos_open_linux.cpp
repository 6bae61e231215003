// The opens and creates on Linux (3Dh, 3Ch, 5Bh): a DOS name mapped to a host path, opened
// as a regular file only, held to the DOS read-only attribute and to the access of the
// open-mode byte, entered into the file's sharing claims when it takes part in sharing
// (sharing_linux.h), and only then entered into the handle table. Whatever refuses an open
// closes what it opened, so a refused open leaves nothing behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_name.h"
#include "platform/linux/cache_coherence_linux.h"
#include "platform/linux/dos_error_linux.h"
#include "platform/linux/dos_files_linux.h"
#include "platform/linux/dos_name_linux.h"
#include "platform/linux/sharing_linux.h"

namespace korvel::platform {

namespace {

constexpr mode_t kNewFileMode = 0666;  // the umask applies

// Opens a DOS name: the name as written first, which is what HostPath finds whenever it
// exists so; only when it is missing so (ENOENT) is each directory searched without regard
// to case, and the open made again when that finds another spelling. `path` is the host
// path that was opened (or that a new file of this name would get).
int OpenDosName(std::string_view dosName, int flags, std::string& path) {
  path = SpelledHostPath(dosName);
  int fd = open(path.c_str(), flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  std::string found = HostPathOfMissing(dosName);
  if (found == path) {
    errno = ENOENT;
    return -1;
  }
  path = std::move(found);
  return open(path.c_str(), flags);
}

// Closes `fd` and gives `code`.
uint16_t Refuse(int fd, uint16_t code) {
  close(fd);
  return code;
}

// The program opens and makes regular files only. A FIFO, a device, a socket or a directory
// where a board file belongs is no file to it, as find-first sees none there: 2, which no
// retrying open waits on (a FIFO would otherwise block an open or a read for ever).
constexpr uint16_t kNotAPlainFile = kFileNotFound;

// A failed host open: the errors that only a name of some other kind gives mean no plain file.
uint16_t OpenError(int hostError, const std::string& path) {
  if (hostError == EISDIR || hostError == ENXIO || hostError == ENODEV) return kNotAPlainFile;
  return DosErrorForPath(hostError, path);
}

// An opened fd that is a regular file, made blocking again; otherwise the error to give.
uint16_t CheckPlainFile(int fd, struct stat& info) {
  if (fstat(fd, &info) != 0) return DosErrorFromErrno(errno);
  // O_NONBLOCK stays: it has no effect on a regular file (its reads, writes and locks wait
  // for the disk and the server as they would without it), so clearing it is a call for
  // nothing.
  if (!S_ISREG(info.st_mode)) return kNotAPlainFile;
  return kDosOk;
}

// The exclusive create found the name taken: by a regular file (another node was quicker),
// or by something that is no file to the program.
uint16_t NameTaken(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? kFileExists : kNotAPlainFile;
}

uint16_t Register(int fd, const struct stat& info, uint64_t size, uint8_t access,
                  DosHandle& handle) {
  if (fd >= kNoHandle) return Refuse(fd, kNoHandleLeft);
  if (static_cast<size_t>(fd) >= Handles().size()) Handles().resize(static_cast<size_t>(fd) + 1);
  OpenHandle opened{access, 0, {}, LocksLeaveCacheStale(fd, info.st_dev)};
  opened.SizeAtOpen = size;
  opened.SizeFresh = true;
  Handles()[static_cast<size_t>(fd)] = std::move(opened);
  handle = static_cast<DosHandle>(fd);
  return kDosOk;
}

// 3Ch and 5Bh. The file is opened without being cut, checked, and only then cut, so that a
// create refused by another open never touches the file.
uint16_t CreateFile(std::string_view dosName, bool shared, bool mustBeNew, DosHandle& handle) {
  handle = kNoHandle;
  std::string path;
  int fd = -1;
  bool existed = false;
  if (mustBeNew) {
    path = HostPath(dosName);
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kHostOpenFlags, kNewFileMode);
  } else {
    // Open the file if it exists, otherwise make it; a file that appears in between is opened.
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
      fd = attempt == 0 ? OpenDosName(dosName, O_RDWR | kHostOpenFlags, path)
                        : open(path.c_str(), O_RDWR | kHostOpenFlags);
      if (fd >= 0) {
        existed = true;
      } else if (errno == ENOENT) {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kHostOpenFlags, kNewFileMode);
        if (fd < 0 && errno != EEXIST) break;
      } else {
        break;
      }
    }
  }
  if (fd < 0) {
    if (errno == EEXIST) return NameTaken(path);
    return OpenError(errno, path);
  }

  struct stat info;
  if (uint16_t code = CheckPlainFile(fd, info); code != kDosOk) return Refuse(fd, code);
  if (existed && IsReadOnly(info)) return Refuse(fd, kAccessDenied);
  if (shared) {
    uint16_t code = ClaimSharing(fd, true, CreateClaim());
    if (code != kDosOk) return Refuse(fd, code);
  }
  if (existed && ftruncate(fd, 0) != 0)
    return Refuse(fd, DosErrorFromErrno(errno));
  return Register(fd, info, 0, kAccessReadWrite, handle);
}

}  // namespace

bool IsValidOpenMode(uint8_t openMode) {
  return (openMode & kReservedBit) == 0 && (openMode & kAccessBits) <= kAccessReadWrite &&
         (openMode & kSharingBits) <= kShareDenyNone;
}

bool IsReadOnly(const struct stat& info) { return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

uint16_t DosOpen(std::string_view dosName, uint8_t openMode, bool shared, DosHandle& handle) {
  handle = kNoHandle;
  uint8_t access = openMode & kAccessBits;
  uint8_t sharing = openMode & kSharingBits;
  if (!IsValidOpenMode(openMode)) return kInvalidAccess;

  std::string path;
  bool writable = access != kAccessRead;
  int fd = OpenDosName(dosName, (writable ? O_RDWR : O_RDONLY) | kHostOpenFlags, path);
  // A file that may be written but not read still opens for writing only. Such an fd cannot
  // carry the sharing claims (they need read access), so a shared open stays refused.
  if (fd < 0 && errno == EACCES && access == kAccessWrite && !shared)
    fd = open(path.c_str(), O_WRONLY | kHostOpenFlags);
  if (fd < 0) return OpenError(errno, path);

  struct stat info;
  if (uint16_t code = CheckPlainFile(fd, info); code != kDosOk) return Refuse(fd, code);
  if (writable && IsReadOnly(info)) return Refuse(fd, kAccessDenied);
  if (shared) {
    uint16_t code = ClaimSharing(fd, writable, ClaimFor(access, sharing));
    if (code != kDosOk) return Refuse(fd, code);
  }
  return Register(fd, info, static_cast<uint64_t>(info.st_size), access, handle);
}

uint16_t DosCreate(std::string_view dosName, bool shared, DosHandle& handle) {
  return CreateFile(dosName, shared, false, handle);
}

uint16_t DosCreateNew(std::string_view dosName, bool shared, DosHandle& handle) {
  return CreateFile(dosName, shared, true, handle);
}

}  // namespace korvel::platform
