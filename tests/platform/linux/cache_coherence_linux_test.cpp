// Reads past the client's cache: the bytes of an ordinary read at the offset named, for
// transfers that start and end anywhere in the aligned blocks they are fetched in, the file
// position untouched, and the open file's flags as they were once direct reads are ended.
#include "platform/linux/cache_coherence_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ScratchDir;
using test::WriteFile;

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return bytes;
}

TEST(CacheCoherence, ReadPastCacheGivesWhatAReadGivesAtItsOffset) {
  ScratchDir dir;
  const std::string content = Pattern(3 * 4096 + 100);
  WriteFile(dir.At("KORVEL.DAT"), content);
  int fd = open(dir.At("KORVEL.DAT").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fcntl(fd, F_SETFL, 0), 0);  // as the file services leave an open
  const int flags = fcntl(fd, F_GETFL);
  bool direct = false;
  struct Case {
    off_t At;
    size_t Count;
  };
  // Records at odd offsets, one across a block boundary, a long one, and the file's end.
  for (const Case& c : {Case{0, 52}, Case{52 * 3, 52}, Case{4096 - 20, 52}, Case{4095, 8193},
                        Case{3 * 4096 + 60, 52}, Case{3 * 4096 + 100, 52}, Case{5 * 4096, 52}}) {
    SCOPED_TRACE("at " + std::to_string(c.At) + ", " + std::to_string(c.Count) + " bytes");
    std::string got(c.Count, '\0');
    ssize_t n = ReadPastCache(fd, reinterpret_cast<uint8_t*>(got.data()), c.Count, c.At, direct);
    const std::string want = static_cast<size_t>(c.At) < content.size()
                                 ? content.substr(static_cast<size_t>(c.At), c.Count)
                                 : std::string();
    ASSERT_EQ(n, static_cast<ssize_t>(want.size()));
    EXPECT_EQ(got.substr(0, want.size()), want);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
  }
  // Direct reads stay switched on between reads, and end before any other transfer: an
  // unaligned write then works, and the flags are as they were.
  EXPECT_EQ(EndDirectReads(fd, direct), 0);
  EXPECT_FALSE(direct);
  EXPECT_EQ(fcntl(fd, F_GETFL), flags);
  EXPECT_EQ(pwrite(fd, "xyz", 3, 7), 3);
  close(fd);
}

TEST(CacheCoherence, FailuresAreTheHosts) {
  ScratchDir dir;
  WriteFile(dir.At("LOCAL.DAT"), "local");
  int fd = open(dir.At("LOCAL.DAT").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  close(fd);
  uint8_t byte = 0;
  bool direct = false;
  errno = 0;
  EXPECT_EQ(ReadPastCache(fd, &byte, 1, 0, direct), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(SendWrittenData(fd), EBADF);
}

}  // namespace
}  // namespace korvel::platform
