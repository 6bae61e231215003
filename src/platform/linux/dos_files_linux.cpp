// The DOS file services on Linux. A DOS handle is the host's file descriptor; a small table
// keeps the access that each handle was opened with, so that the DOS rules on reading and
// writing hold whatever the host fd allows, and a handle this layer did not open is invalid.
// It also keeps the file position as the program sees it and what was read ahead under the
// handle's region locks (read_ahead.h); the waits after a busy lock or open (busy_wait.h) are
// here too.
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <optional>
#include <vector>

#include "platform/busy_wait.h"
#include "platform/linux/cache_coherence_linux.h"
#include "platform/dos_error.h"
#include "platform/linux/dos_error_linux.h"
#include "platform/dos_name.h"
#include "platform/linux/dos_name_linux.h"
#include "platform/linux/lock_wait_linux.h"
#include "platform/read_ahead.h"
#include "platform/linux/sharing_linux.h"

namespace korvel::platform {

namespace {

// O_NONBLOCK for the open: a FIFO must not hold the open until a writer comes. Every open
// that succeeds is checked to be a regular file, on which the flag changes nothing.
constexpr int kHostOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr mode_t kNewFileMode = 0666;  // the umask applies
constexpr uint8_t kAccessBits = 0x07;
constexpr uint8_t kReservedBit = 0x08;
constexpr uint8_t kSharingBits = 0x70;

constexpr uint64_t kNoKnownEnd = ~uint64_t{0};

struct OpenHandle {
  uint8_t Access;     // kAccessRead, kAccessWrite or kAccessReadWrite
  uint64_t Position;  // where the program's next read or write goes
  ReadAhead Ahead;
  // On a mount whose locks leave the client's cache stale (cache_coherence_linux.h): reads
  // under a lock go past the cache, and what was written is sent on before a lock is let go.
  bool PastCache = false;
  bool Written = false;    // since the last send
  uint32_t LocksHeld = 0;  // region locks this handle holds
  // Where a read under the handle's locks found the end of the file, within bytes the locks
  // cover: no process that follows the locking can move it while they are held, so reads
  // from there give 0 without asking the host again. Forgotten with what was read ahead.
  uint64_t KnownEnd = kNoKnownEnd;
  // The size that the open found, given to the first size query if nothing that could have
  // let another process's change in (a lock or unlock) or a write of its own came between:
  // to every other process that query might as well have been made at the open.
  uint64_t SizeAtOpen = 0;
  bool SizeFresh = false;
  bool Direct = false;  // switched to direct reads (cache_coherence_linux.h)
};

// Whether a read through the handle now must go past the client's cache.
bool ReadsPastCache(const OpenHandle& open) { return open.PastCache && open.LocksHeld > 0; }

// What the handle wrote, on to the server before it lets go of a lock (or of the file): 0, or
// the DOS code of a send that failed, after which the data may never reach the server.
uint16_t SendBeforeRelease(OpenHandle& open, int fd) {
  if (!open.PastCache || !open.Written) return kDosOk;
  if (int err = SendWrittenData(fd); err != 0) return DosErrorFromErrno(err);
  open.Written = false;
  return kDosOk;
}

// The open handles, indexed by handle (the host fd); every transfer looks here. Made at the
// first open and never destroyed, so a handle may still be closed while the program ends.
std::vector<std::optional<OpenHandle>>* g_handles = nullptr;

std::vector<std::optional<OpenHandle>>& Handles() {
  if (g_handles == nullptr) g_handles = new std::vector<std::optional<OpenHandle>>();
  return *g_handles;
}

// Inline: every transfer starts here.
inline OpenHandle* Find(DosHandle handle) {
  if (g_handles == nullptr || handle >= g_handles->size() || !(*g_handles)[handle]) return nullptr;
  return &*(*g_handles)[handle];
}

// The reserved bit clear, an access of 0 to 2 and a sharing code of 0 to 64.
bool IsValidOpenMode(uint8_t openMode) {
  return (openMode & kReservedBit) == 0 && (openMode & kAccessBits) <= kAccessReadWrite &&
         (openMode & kSharingBits) <= kShareDenyNone;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasWildcard(std::string_view name) { return name.find_first_of("?*") != std::string_view::npos; }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// "?" matches any one character, "*" any run of characters, everything else itself ignoring
// ASCII case.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IsPlainFile(const std::string& hostPath) {
  struct stat info;
  return stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The host path of a DOS name that names a plain file, looked up with one lstat where the
// name exists as written (only a link needs the stat of what it points to); otherwise found
// as HostPath finds it.
bool NamesPlainFile(std::string_view dosName, std::string& path) {
  path = SpelledHostPath(dosName);
  struct stat info;
  if (lstat(path.c_str(), &info) == 0)
    return S_ISREG(info.st_mode) || (S_ISLNK(info.st_mode) && IsPlainFile(path));
  if (errno != ENOENT) return false;  // HostPath would keep this spelling too
  path = HostPathOfMissing(dosName);
  return IsPlainFile(path);
}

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

// The DOS read-only attribute: a file that no one may write. (Checked here as well as by the
// host, since the host lets a privileged user write such a file.)
bool IsReadOnly(const struct stat& info) { return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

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

// Reads up to `count` bytes at the host's file position, until the count or the end of the
// file; `done` is what was read, also when a failure ends it. `pastCache`: from the server,
// not from the client's cache.
// Every transfer names its offset (the program's position), so the host's own file position
// never matters and a seek costs no call.
uint16_t HostRead(OpenHandle& open, int fd, uint64_t offset, uint8_t* buffer, uint32_t count,
                  uint32_t& done) {
  done = 0;
  const bool pastCache = ReadsPastCache(open);
  if (!pastCache) {
    if (int err = EndDirectReads(fd, open.Direct); err != 0) return DosErrorFromErrno(err);
  }
  while (done < count) {
    const off_t at = static_cast<off_t>(offset + done);
    ssize_t n = pastCache ? ReadPastCache(fd, buffer + done, count - done, at, open.Direct)
                          : pread(fd, buffer + done, count - done, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return kDosOk;
}

// ---- read-ahead under a region lock

// Ends what the handle read ahead (the host's position plays no part: reads name theirs).
void EndReadAheadOf(OpenHandle& open) {
  EndReadAhead(open.Ahead);
  open.KnownEnd = kNoKnownEnd;
}

// A read while the handle holds some region lock: served from what was read ahead, and where
// a lock covers the position beyond what is asked, from one larger host read. Outside the
// locks' bytes it reads as usual.
uint16_t ReadUnderLock(DosHandle handle, OpenHandle& open, uint8_t* buffer, uint16_t count,
                       uint16_t& done) {
  while (done < count) {
    const std::size_t taken = TakeReadAhead(open.Ahead, open.Position, buffer + done, count - done);
    if (taken > 0) {
      done = static_cast<uint16_t>(done + taken);
      open.Position += taken;
      continue;
    }
    const uint32_t want = count - done;
    const uint32_t span = ReadAheadSpan(open.Ahead, open.Position, want);
    uint32_t got = 0;
    if (span == 0) {
      uint16_t code = HostRead(open, handle, open.Position, buffer + done, want, got);
      done = static_cast<uint16_t>(done + got);
      open.Position += got;
      return code;
    }
    // The end of the file found before within the locked bytes is still where it was.
    if (open.Position >= open.KnownEnd) break;
    const uint64_t from = open.Position;
    uint16_t code = HostRead(open, handle, from, StartReadAhead(open.Ahead, from, span), span, got);
    ReadAheadFilled(open.Ahead, got);
    if (code != kDosOk) {
      EndReadAheadOf(open);
      return code;
    }
    // Fewer bytes than the locks cover from here: the file ends at them.
    if (got < span) open.KnownEnd = from + got;
    if (got == 0) break;  // the end of the file
  }
  return kDosOk;
}

// The rest of a read that what was read ahead did not serve whole.
[[gnu::noinline]] uint16_t ReadOnward(DosHandle handle, OpenHandle& open, uint8_t* buffer,
                                      uint16_t count, uint16_t& done) {
  if (!open.Ahead.Locks.empty() || open.Ahead.Held > 0)
    return ReadUnderLock(handle, open, buffer, count, done);
  uint32_t got = 0;
  uint16_t code = HostRead(open, handle, open.Position, buffer + done, count - done, got);
  done = static_cast<uint16_t>(done + got);
  open.Position += got;
  return code;
}

// ---- region locks

struct flock RegionRequest(const OpenHandle& open, uint32_t offset, uint32_t length, bool lock) {
  struct flock region {};
  region.l_type = !lock ? F_UNLCK : (open.Access == kAccessRead ? F_RDLCK : F_WRLCK);
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(offset);
  region.l_len = static_cast<off_t>(length);
  region.l_pid = 0;
  return region;
}

uint16_t ChangeRegionLock(DosHandle handle, uint32_t offset, uint32_t length, bool lock) {
  OpenHandle* open = Find(handle);
  if (open == nullptr) return kInvalidHandle;
  EndReadAheadOf(*open);
  // A host lock of length 0 would reach to the end of every possible file; DOS locks nothing.
  if (length == 0) return kDosOk;
  // A failed send is reported, but the region is let go all the same.
  const uint16_t sent = lock ? kDosOk : SendBeforeRelease(*open, handle);
  struct flock region = RegionRequest(*open, offset, length, lock);
  while (fcntl(handle, F_OFD_SETLK, &region) != 0) {
    if (errno == EINTR) continue;
    return lock ? DosLockErrorFromErrno(errno) : DosErrorFromErrno(errno);
  }
  open->SizeFresh = false;
  if (lock) {
    NoteLock(open->Ahead, offset, length);
    ++open->LocksHeld;
  } else {
    NoteUnlock(open->Ahead, offset, length);
    if (open->LocksHeld > 0) --open->LocksHeld;
  }
  return sent;
}

}  // namespace

bool FindFirstPlainFile(std::string_view dosName) {
  if (size_t zero = dosName.find('\0'); zero != std::string_view::npos)
    dosName = dosName.substr(0, zero);
  size_t cut = dosName.size();
  while (cut > 0 && !IsSeparator(dosName[cut - 1])) --cut;
  std::string_view last = dosName.substr(cut);
  // An entry whose name starts with a dot is hidden on this host.
  if (last.empty() || last.front() == '.') return false;

  if (!HasWildcard(last)) {
    std::string path;
    if (!NamesPlainFile(dosName, path)) return false;
    size_t slash = path.rfind('/');
    std::string_view found = slash == std::string::npos ? std::string_view(path)
                                                       : std::string_view(path).substr(slash + 1);
    return !found.empty() && found.front() != '.';
  }

  std::string directory = cut == 0 ? std::string() : HostPath(dosName.substr(0, cut));
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (!found) {
    dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    std::string_view name(entry->d_name);
    if (name.empty() || name.front() == '.' || !MatchesPattern(last, name)) continue;
    found = IsPlainFile(JoinHostPath(directory, name));
  }
  closedir(dir);
  return found;
}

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

uint16_t DosRead(DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  OpenHandle* open = Find(handle);
  if (open == nullptr) return kInvalidHandle;
  if (open->Access == kAccessWrite) return kAccessDenied;
  // What was read ahead first: it serves the usual read under a lock whole, with one copy.
  const std::size_t taken = TakeReadAhead(open->Ahead, open->Position, buffer, count);
  done = static_cast<uint16_t>(taken);
  open->Position += taken;
  if (done == count) return kDosOk;
  return ReadOnward(handle, *open, buffer, count, done);
}

uint16_t DosWrite(DosHandle handle, const uint8_t* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  OpenHandle* open = Find(handle);
  if (open == nullptr) return kInvalidHandle;
  if (open->Access == kAccessRead) return kAccessDenied;
  EndReadAheadOf(*open);
  if (int err = EndDirectReads(handle, open->Direct); err != 0) return DosErrorFromErrno(err);
  open->Written = true;
  open->SizeFresh = false;
  uint16_t code = kDosOk;
  while (done < count) {
    ssize_t n =
        pwrite(handle, buffer + done, count - done, static_cast<off_t>(open->Position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk (or a file size limit) is no error to DOS: the write stores what fits
      // and says how much.
      if (errno != ENOSPC && errno != EDQUOT && errno != EFBIG) code = DosErrorFromErrno(errno);
      break;
    }
    if (n == 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  open->Position += done;
  return code;
}

uint16_t DosSeek(DosHandle handle, uint32_t offset) {
  OpenHandle* open = Find(handle);
  if (open == nullptr) return kInvalidHandle;
  EndReadAheadOf(*open);
  open->Position = offset;
  return kDosOk;
}

uint16_t DosFileSize(DosHandle handle, uint32_t& size) {
  size = 0;
  OpenHandle* open = Find(handle);
  if (open == nullptr) return kInvalidHandle;
  if (open->SizeFresh) {
    open->SizeFresh = false;
    size = open->SizeAtOpen > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(open->SizeAtOpen);
    return kDosOk;
  }
  struct stat info;
  if (fstat(handle, &info) != 0) return DosErrorFromErrno(errno);
  size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(info.st_size);
  return kDosOk;
}

uint16_t DosClose(DosHandle handle) {
  OpenHandle* open = Find(handle);
  if (open == nullptr) return kInvalidHandle;
  const uint16_t sent = SendBeforeRelease(*open, handle);
  Handles()[handle].reset();
  // The descriptor is gone even when close reports an error; it is never closed twice. A
  // close that fails (EIO from a file server) may mean that written data never arrived.
  if (close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return sent;
}

uint16_t DosLockRegion(DosHandle handle, uint32_t offset, uint32_t length) {
  return ChangeRegionLock(handle, offset, length, true);
}

uint16_t DosUnlockRegion(DosHandle handle, uint32_t offset, uint32_t length) {
  return ChangeRegionLock(handle, offset, length, false);
}

// ---- the waits after a busy lock or open

void HostWaitForRegion(DosHandle handle, uint32_t offset, uint32_t length, uint32_t milliseconds) {
  const struct timespec deadline = DeadlineAfter(milliseconds);
  OpenHandle* open = Find(handle);
  if (open != nullptr && length != 0) {
    EndReadAheadOf(*open);
    // Granted: the lock is this handle's now, and the attempt that follows finds it so.
    const int err = WaitForHostLock(handle, RegionRequest(*open, offset, length, true), deadline);
    if (err == 0 || err == ETIMEDOUT) return;
  }
  SleepUntil(deadline);
}

void HostWaitForOpen(std::string_view dosName, uint8_t openMode, bool create,
                     uint32_t milliseconds) {
  const uint8_t access = openMode & kAccessBits;
  const uint8_t sharing = openMode & kSharingBits;
  const struct timespec deadline = DeadlineAfter(milliseconds);
  // An open mode that no open takes has no claims to wait on.
  if (!IsValidOpenMode(openMode)) {
    SleepUntil(deadline);
    return;
  }
  const std::string path = HostPath(dosName);
  // An fd of its own to wait with; for reading and writing where the host allows it, so that
  // it can ask for exclusive locks.
  // The open itself never blocks (a FIFO), and only a plain file has claims to wait on.
  bool writable = true;
  int fd = open(path.c_str(), O_RDWR | kHostOpenFlags);
  if (fd < 0) {
    writable = false;
    fd = open(path.c_str(), O_RDONLY | kHostOpenFlags);
  }
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    SleepUntil(deadline);
    return;
  }
  // A refusal of the host's own (no write access, the read-only attribute) lasts: there is
  // no open to wait for.
  const bool writes = create || access != kAccessRead;
  if (writes && (!writable || IsReadOnly(info))) {
    close(fd);
    SleepUntil(deadline);
    return;
  }
  const SharingClaim claim = create ? CreateClaim() : ClaimFor(access, sharing);
  WaitForSharing(fd, writable, claim, MillisecondsLeft(deadline));
  close(fd);  // drops whatever the wait held on it
}

}  // namespace korvel::platform
