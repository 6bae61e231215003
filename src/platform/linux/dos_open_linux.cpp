// The opens and creates on Linux (3Dh, 3Ch, 5Bh): a DOS name mapped to a host path, opened
// as a regular file only, through symbolic links only as the link rule allows (link_rule_linux.h),
// refused when it writes another user's file of several names, held to the DOS read-only attribute
// and to the access of the open-mode byte, entered into the file's sharing claims when it takes
// part in sharing (sharing_linux.h), and only then entered into the handle table. Whatever refuses
// an open closes what it opened, so a refused open leaves nothing behind, and records why
// (file_failure.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_name.h"
#include "platform/file_failure.h"
#include "platform/linux/dos_error_linux.h"
#include "platform/linux/dos_files_linux.h"
#include "platform/linux/dos_name_linux.h"
#include "platform/linux/file_failure_linux.h"
#include "platform/linux/fuse_mount_linux.h"
#include "platform/linux/link_rule_linux.h"
#include "platform/linux/sharing_linux.h"

namespace korvel::platform {

namespace {

constexpr mode_t kNewFileMode = 0666;  // the umask applies

// Every open goes through symbolic links only as the link rule allows. `create`: the caller
// makes the file if it is missing.
int OpenHostPath(const std::string& path, int flags, bool create, LinkVerdict& verdict) {
  return OpenByLinkRule(path, flags, 0, create, verdict);
}

// Opens a DOS name: the name as written first, which is what HostPath finds whenever it
// exists so; only when it is missing so (ENOENT) is each directory searched without regard
// to case, and the open made again when that finds another spelling. `path` is the host
// path that was opened (or that a new file of this name would get).
int OpenDosName(std::string_view dosName, int flags, bool create, std::string& path,
                LinkVerdict& verdict) {
  path = SpelledHostPath(dosName);
  int fd = OpenHostPath(path, flags, create, verdict);
  if (fd >= 0 || errno != ENOENT) return fd;
  std::string found = HostPathOfMissing(dosName);
  if (found == path) {
    errno = ENOENT;
    return -1;
  }
  path = std::move(found);
  return OpenHostPath(path, flags, create, verdict);
}

// Records why the open of `path` failed and gives `code`.
uint16_t Failed(uint16_t code, const std::string& path, std::string reason, bool final = false) {
  NoteFileFailure(path, std::move(reason), final);
  return code;
}

// Records a host error of the open of `path` and gives its DOS code.
uint16_t HostFailed(int hostError, const std::string& path) {
  return Failed(DosErrorFromErrno(hostError), path, ReasonOfErrno(hostError));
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

// The host's own permissions refused the open (the file's or a directory's mode, a read-only
// mount): no other node's release can change that, so no retry waits for it. The sharing
// claims' refusals come from the claims, never from the open itself.
bool RefusedByPermissions(int hostError) {
  return hostError == EACCES || hostError == EPERM || hostError == EROFS;
}

// A failed host open: the errors that only a name of some other kind gives mean no plain file.
// A link that the rule refuses is refused for good: no other open caused it. The failure names
// the link, which may be a directory on the way.
uint16_t OpenError(int hostError, const std::string& path, const LinkVerdict& verdict) {
  if (verdict.Refusal != LinkRefusal::None)
    return Failed(kAccessDenied, verdict.LinkPath, LinkRefusalReason(verdict.Refusal), true);
  if (hostError == EISDIR || hostError == ENXIO || hostError == ENODEV)
    return Failed(kNotAPlainFile, path, NoPlainFileReason(path));
  return Failed(DosErrorForPath(hostError, path), path, ReasonOfErrno(hostError),
                RefusedByPermissions(hostError));
}

// An opened fd that is a regular file, made blocking again; otherwise the error to give.
uint16_t CheckPlainFile(int fd, const std::string& path, struct stat& info) {
  if (fstat(fd, &info) != 0) return HostFailed(errno, path);
  // O_NONBLOCK stays: it has no effect on a regular file (its reads, writes and locks wait
  // for the disk and the server as they would without it), so clearing it is a call for
  // nothing.
  if (!S_ISREG(info.st_mode)) return Failed(kNotAPlainFile, path, NoPlainFileReason(info));
  return kDosOk;
}

// An open that writes refuses another user's file of several names for good.
uint16_t CheckHardLinks(const std::string& path, const struct stat& info) {
  if (!RefusesHardLink(info)) return kDosOk;
  return Failed(kAccessDenied, path, LinkRefusalReason(LinkRefusal::HardLinkNotOwned), true);
}

// The sharing claim of an open refused: another open holds the file.
uint16_t SharingRefused(uint16_t code, const std::string& path) {
  return Failed(code, path, code == kAccessDenied ? kHeldByAnotherProcess : kSharingLocksFailed);
}

// The exclusive create found the name taken: by a regular file (another node was quicker),
// by another user's link to nothing, which the run never makes the target of, or by something
// else that is no file to the program.
uint16_t NameTaken(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
    return Failed(kFileExists, path, ReasonOfErrno(EEXIST));
  if (IsDanglingLinkNotOwned(path))
    return Failed(kAccessDenied, path, LinkRefusalReason(LinkRefusal::DanglingNotOwned), true);
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    return Failed(kNotAPlainFile, path, "a symbolic link to a file that does not exist");
  return Failed(kNotAPlainFile, path, NoPlainFileReason(path));
}

// `othersMayWrite`: the open's sharing lets other opens write the file beside it.
uint16_t Register(int fd, const std::string& path, const struct stat& info, uint64_t size,
                  uint8_t access, bool othersMayWrite, DosHandle& handle) {
  if (fd >= kNoHandle) return Refuse(fd, Failed(kNoHandleLeft, path, kNoHandleLeftReason));
  if (static_cast<size_t>(fd) >= Handles().size()) Handles().resize(static_cast<size_t>(fd) + 1);
  const MountKind mount = KindOfMount(fd, info.st_dev);
  OpenHandle opened{access, 0, {}, path, mount.Fuse};
  opened.GatedWrites = mount.GatesWrites && access != kAccessRead && othersMayWrite;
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
  LinkVerdict verdict;
  // An exclusive create never follows a link at the name: a link of any kind takes it.
  const auto createNew = [&] {
    return OpenByLinkRule(path, O_RDWR | O_CREAT | O_EXCL | kHostOpenFlags, kNewFileMode, true,
                          verdict);
  };
  if (mustBeNew) {
    path = HostPath(dosName);
    fd = createNew();
  } else {
    // Open the file if it exists, otherwise make it; a file that appears in between is opened.
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
      fd = attempt == 0 ? OpenDosName(dosName, O_RDWR | kHostOpenFlags, true, path, verdict)
                        : OpenHostPath(path, O_RDWR | kHostOpenFlags, true, verdict);
      if (fd >= 0) {
        existed = true;
      } else if (errno == ENOENT) {
        fd = createNew();
        if (fd < 0 && errno != EEXIST) break;
      } else {
        break;
      }
    }
  }
  if (fd < 0) {
    if (verdict.Refusal == LinkRefusal::None && errno == EEXIST) return NameTaken(path);
    return OpenError(errno, path, verdict);
  }

  struct stat info;
  if (uint16_t code = CheckPlainFile(fd, path, info); code != kDosOk) return Refuse(fd, code);
  if (uint16_t code = CheckHardLinks(path, info); code != kDosOk) return Refuse(fd, code);
  if (existed && IsReadOnly(info))
    return Refuse(fd, Failed(kAccessDenied, path, kMarkedReadOnly, true));
  if (shared) {
    uint16_t code = ClaimSharing(fd, true, CreateClaim());
    if (code != kDosOk) return Refuse(fd, SharingRefused(code, path));
  }
  if (existed && ftruncate(fd, 0) != 0) return Refuse(fd, HostFailed(errno, path));
  // A shared create denies every other open; an unshared one lets others write beside it.
  if (uint16_t code = Register(fd, path, info, 0, kAccessReadWrite, !shared, handle);
      code != kDosOk)
    return code;
  OpenHandle& opened = *FindHandle(handle);
  opened.Cut = true;
  opened.NewName = !existed;
  return kDosOk;
}

}  // namespace

bool IsValidOpenMode(uint8_t openMode) {
  return (openMode & kReservedBit) == 0 && (openMode & kAccessBits) <= kAccessReadWrite &&
         (openMode & kSharingBits) <= kShareDenyNone;
}

bool IsReadOnly(const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

uint16_t DosOpen(std::string_view dosName, uint8_t openMode, bool shared, DosHandle& handle) {
  handle = kNoHandle;
  uint8_t access = openMode & kAccessBits;
  uint8_t sharing = openMode & kSharingBits;
  if (!IsValidOpenMode(openMode)) return Failed(kInvalidAccess, HostPath(dosName), kNoSuchOpenMode);

  std::string path;
  bool writable = access != kAccessRead;
  LinkVerdict verdict;
  int fd =
      OpenDosName(dosName, (writable ? O_RDWR : O_RDONLY) | kHostOpenFlags, false, path, verdict);
  // A file that may be written but not read still opens for writing only. Such an fd cannot
  // carry the sharing claims (they need read access), so a shared open stays refused.
  if (fd < 0 && errno == EACCES && verdict.Refusal == LinkRefusal::None && access == kAccessWrite &&
      !shared)
    fd = OpenHostPath(path, O_WRONLY | kHostOpenFlags, false, verdict);
  if (fd < 0) return OpenError(errno, path, verdict);

  struct stat info;
  if (uint16_t code = CheckPlainFile(fd, path, info); code != kDosOk) return Refuse(fd, code);
  if (writable)
    if (uint16_t code = CheckHardLinks(path, info); code != kDosOk) return Refuse(fd, code);
  if (writable && IsReadOnly(info))
    return Refuse(fd, Failed(kAccessDenied, path, kMarkedReadOnly, true));
  if (shared) {
    uint16_t code = ClaimSharing(fd, writable, ClaimFor(access, sharing));
    if (code != kDosOk) return Refuse(fd, SharingRefused(code, path));
  }
  const bool othersMayWrite = !(shared && ClaimFor(access, sharing).DeniesWrite);
  return Register(fd, path, info, static_cast<uint64_t>(info.st_size), access, othersMayWrite,
                  handle);
}

uint16_t DosCreate(std::string_view dosName, bool shared, DosHandle& handle) {
  return CreateFile(dosName, shared, false, handle);
}

uint16_t DosCreateNew(std::string_view dosName, bool shared, DosHandle& handle) {
  return CreateFile(dosName, shared, true, handle);
}

}  // namespace korvel::platform
