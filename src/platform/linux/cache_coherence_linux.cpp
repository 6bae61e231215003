// Uncached reads and written data sent on before an unlock, for files on FUSE mounts.
//
// A read past the cache switches the open file to O_DIRECT (F_SETFL on the same open file
// description, so its locks and sharing claims stay as they are) and reads the aligned blocks
// around the transfer, since a direct read of 52 bytes at an odd offset is refused. The switch
// stays until a transfer that must not be direct (a write, a read outside every lock), so a
// run of reads under locks costs one switch, not two per read. Where the client refuses
// O_DIRECT, the cached pages around the transfer are dropped before an ordinary read instead.
#include "platform/linux/cache_coherence_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korvel::platform {

namespace {

// Enough for the direct transfers of every FUSE client (they want at most the page size).
constexpr size_t kBlock = 4096;

size_t RoundUp(size_t n) { return (n + kBlock - 1) / kBlock * kBlock; }

ssize_t ReadDropping(int fd, off_t first, size_t span, uint8_t* buffer, size_t count, off_t at) {
  posix_fadvise(fd, first, static_cast<off_t>(span), POSIX_FADV_DONTNEED);
  ssize_t n;
  do {
    n = pread(fd, buffer, count, at);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

int EndDirectReads(int fd, bool& direct) {
  if (!direct) return 0;
  if (fcntl(fd, F_SETFL, 0) != 0) return errno;
  direct = false;
  return 0;
}

int SendWrittenData(int fd) {
  while (fdatasync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

ssize_t ReadPastCache(int fd, uint8_t* buffer, size_t count, off_t at, bool& direct) {
  const off_t first = at / static_cast<off_t>(kBlock) * static_cast<off_t>(kBlock);
  const size_t lead = static_cast<size_t>(at - first);
  const size_t span = RoundUp(lead + count);

  // The handle's status flags are 0 but for O_DIRECT (the open cleared O_NONBLOCK).
  if (!direct) {
    if (fcntl(fd, F_SETFL, O_DIRECT) != 0) return ReadDropping(fd, first, span, buffer, count, at);
    direct = true;
  }
  void* block = std::aligned_alloc(kBlock, span);
  if (block == nullptr) {
    EndDirectReads(fd, direct);
    return ReadDropping(fd, first, span, buffer, count, at);
  }
  ssize_t n;
  do {
    n = pread(fd, block, span, first);
  } while (n < 0 && errno == EINTR);
  const int readError = errno;
  if (n < 0) {
    std::free(block);
    if (readError == EINVAL) {
      EndDirectReads(fd, direct);
      return ReadDropping(fd, first, span, buffer, count, at);
    }
    errno = readError;
    return -1;
  }
  const size_t got =
      static_cast<size_t>(n) > lead ? std::min(static_cast<size_t>(n) - lead, count) : 0;
  std::memcpy(buffer, static_cast<uint8_t*>(block) + lead, got);
  std::free(block);
  return static_cast<ssize_t>(got);
}

}  // namespace korvel::platform
