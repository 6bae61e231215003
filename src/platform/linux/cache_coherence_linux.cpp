// Uncached reads and written data sent on before an unlock, for files on FUSE mounts.
//
// A read past the cache switches the open file to O_DIRECT for that one read (F_SETFL on the
// same open file description, so its locks and sharing claims stay as they are) and reads
// the aligned blocks around the transfer, since a direct read of 52 bytes at an odd offset is
// refused. Where the client refuses O_DIRECT, the cached pages around the transfer are
// dropped before an ordinary read instead.
#include "platform/linux/cache_coherence_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/fuse_mount_linux.h"

namespace korvel::platform {

namespace {

// Enough for the direct transfers of every FUSE client (they want at most the page size).
constexpr size_t kBlock = 4096;

size_t RoundUp(size_t n) { return (n + kBlock - 1) / kBlock * kBlock; }

ssize_t ReadDropping(int fd, off_t first, size_t span, uint8_t* buffer, size_t count) {
  posix_fadvise(fd, first, static_cast<off_t>(span), POSIX_FADV_DONTNEED);
  ssize_t n;
  do {
    n = read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

// Every FUSE client: the kernel keeps the pages of a FUSE file whatever its server's locks
// say, and a client may hold back writes. (The NFS and CIFS clients refresh their caches at
// a lock themselves.)
bool LocksLeaveCacheStale(int fd) { return IsFuseMount(fd); }

int SendWrittenData(int fd) {
  while (fdatasync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

ssize_t ReadPastCache(int fd, uint8_t* buffer, size_t count) {
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0) return -1;
  const off_t first = at / static_cast<off_t>(kBlock) * static_cast<off_t>(kBlock);
  const size_t lead = static_cast<size_t>(at - first);
  const size_t span = RoundUp(lead + count);

  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_DIRECT) != 0)
    return ReadDropping(fd, first, span, buffer, count);
  void* block = std::aligned_alloc(kBlock, span);
  if (block == nullptr) {
    fcntl(fd, F_SETFL, flags);
    return ReadDropping(fd, first, span, buffer, count);
  }
  ssize_t n;
  do {
    n = pread(fd, block, span, first);
  } while (n < 0 && errno == EINTR);
  const int readError = errno;
  fcntl(fd, F_SETFL, flags);
  if (n < 0) {
    std::free(block);
    if (readError == EINVAL) return ReadDropping(fd, first, span, buffer, count);
    errno = readError;
    return -1;
  }
  const size_t got = static_cast<size_t>(n) > lead ? std::min(static_cast<size_t>(n) - lead, count) : 0;
  std::memcpy(buffer, static_cast<uint8_t*>(block) + lead, got);
  std::free(block);
  if (lseek(fd, at + static_cast<off_t>(got), SEEK_SET) < 0) return -1;
  return static_cast<ssize_t>(got);
}

}  // namespace korvel::platform
