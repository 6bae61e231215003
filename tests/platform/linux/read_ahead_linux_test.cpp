// Read-ahead under a region lock: a handle that holds a lock covering the bytes it reads is
// served from one larger host read, and never from bytes read ahead once it has written,
// sought, unlocked or changed a lock. The file is changed behind the handle's back by a plain
// host write (as a program outside the board's locking would), so that a stale byte shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/read_ahead.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ScratchDir;
using test::WriteFile;

constexpr uint32_t kWholeFile = 999999999;
constexpr uint16_t kTransfer = 128;
constexpr std::size_t kFileSize = 3 * kReadAheadBytes + 1000;

// Byte i of the file as first written.
char Original(std::size_t i) { return static_cast<char>('a' + i % 23); }

class ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bytes(kFileSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = Original(i);
    WriteFile(dir.At("CALLERS.LOG"), bytes);
  }
  void TearDown() override {
    if (h != kNoHandle) DosClose(h);
  }

  void Open(uint8_t mode) { ASSERT_EQ(DosOpen("CALLERS.LOG", mode, true, h), kDosOk); }

  // One 128-byte transfer, as the text file makes it.
  std::string Read() {
    uint8_t buffer[kTransfer];
    uint16_t done = 0;
    EXPECT_EQ(DosRead(h, buffer, kTransfer, done), kDosOk);
    return std::string(reinterpret_cast<char*>(buffer), done);
  }

  // Changes bytes of the file from outside, without any lock.
  void ChangeBehind(off_t at, std::size_t count, char c) {
    int fd = open(dir.At("CALLERS.LOG").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, std::string(count, c).data(), count, at), static_cast<ssize_t>(count));
    close(fd);
  }

  ScratchDir dir;
  DosHandle h = kNoHandle;
};

TEST_F(ReadAheadTest, UnderAWholeFileLockEveryTransferIsWhatThePlainReadsGive) {
  Open(kAccessRead | kShareDenyNone);
  ASSERT_EQ(DosLockRegion(h, 0, kWholeFile), kDosOk);
  std::string all;
  for (std::string part = Read(); !part.empty(); part = Read()) {
    EXPECT_LE(part.size(), kTransfer);
    all += part;
  }
  ASSERT_EQ(all.size(), kFileSize);
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], Original(i)) << i;
  EXPECT_EQ(Read(), "");  // the end stays the end
}

// Original bytes from `at`, `count` of them.
std::string OriginalAt(std::size_t at, std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = Original(at + i);
  return bytes;
}

// The bytes after the first transfer were read ahead with it: a change behind the lock is not
// seen while the read-ahead lasts, and each of a write, a seek, an unlock and a lock change
// through the handle ends it, so the next transfer brings the file's bytes as they are.
TEST_F(ReadAheadTest, AWriteASeekAnUnlockOrALockChangeEndsTheReadAhead) {
  enum class Then { Nothing, Write, Seek, Unlock, LockElsewhere };
  struct Case {
    Then What;
    const char* Name;
  };
  for (const Case& c :
       {Case{Then::Nothing, "nothing"}, Case{Then::Write, "write"}, Case{Then::Seek, "seek"},
        Case{Then::Unlock, "unlock"}, Case{Then::LockElsewhere, "another lock"}}) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Open(kAccessReadWrite | kShareDenyNone);
    ASSERT_EQ(DosLockRegion(h, 0, kWholeFile), kDosOk);
    ASSERT_EQ(Read(), OriginalAt(0, kTransfer));
    ChangeBehind(kTransfer, 4 * kTransfer, 'Z');
    uint16_t done = 0;
    switch (c.What) {
      case Then::Nothing:
        EXPECT_EQ(Read(), OriginalAt(kTransfer, kTransfer));  // served from the read-ahead
        break;
      case Then::Write:
        ASSERT_EQ(DosWrite(h, reinterpret_cast<const uint8_t*>("WW"), 2, done), kDosOk);
        EXPECT_EQ(Read(), std::string(kTransfer, 'Z'));
        // The write went where the program's position was, not where the read-ahead left off.
        EXPECT_EQ(test::ReadFile(dir.At("CALLERS.LOG")).substr(kTransfer - 1, 4),
                  std::string(1, Original(kTransfer - 1)) + "WWZ");
        break;
      case Then::Seek:
        ASSERT_EQ(DosSeek(h, kTransfer), kDosOk);
        EXPECT_EQ(Read(), std::string(kTransfer, 'Z'));
        break;
      case Then::Unlock:
        ASSERT_EQ(DosUnlockRegion(h, 0, kWholeFile), kDosOk);
        EXPECT_EQ(Read(), std::string(kTransfer, 'Z'));
        break;
      case Then::LockElsewhere:
        ASSERT_EQ(DosLockRegion(h, kWholeFile + 10, 1), kDosOk);
        EXPECT_EQ(Read(), std::string(kTransfer, 'Z'));
        break;
    }
    DosClose(h);
    h = kNoHandle;
  }
}

// The end of the file found under a lock is kept only while the lock is: a file that grows
// while the handle holds no lock reads its new bytes after the next lock, and its size is
// asked afresh after a lock even when the open's size was never used.
TEST_F(ReadAheadTest, TheEndOfTheFileIsKeptOnlyUnderTheLockThatFoundIt) {
  WriteFile(dir.At("CALLERS.LOG"), "short");
  Open(kAccessRead | kShareDenyNone);
  ASSERT_EQ(DosLockRegion(h, 0, kWholeFile), kDosOk);
  EXPECT_EQ(Read(), "short");
  EXPECT_EQ(Read(), "");  // the end, and again without asking
  EXPECT_EQ(Read(), "");
  ASSERT_EQ(DosUnlockRegion(h, 0, kWholeFile), kDosOk);
  {
    int fd = open(dir.At("CALLERS.LOG").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, " and more", 9), 9);
    close(fd);
  }
  ASSERT_EQ(DosLockRegion(h, 0, kWholeFile), kDosOk);
  EXPECT_EQ(Read(), " and more");
  EXPECT_EQ(Read(), "");
  ASSERT_EQ(DosUnlockRegion(h, 0, kWholeFile), kDosOk);
  DosClose(h);
  h = kNoHandle;

  // The size: what the open found serves the first query only when nothing came between.
  WriteFile(dir.At("CALLERS.LOG"), "12345");
  Open(kAccessReadWrite | kShareDenyNone);
  ChangeBehind(5, 5, 'x');
  uint32_t size = 0;
  ASSERT_EQ(DosLockRegion(h, 0, 52), kDosOk);
  ASSERT_EQ(DosFileSize(h, size), kDosOk);
  EXPECT_EQ(size, 10u);  // asked afresh: the lock came between
  ChangeBehind(10, 5, 'y');
  ASSERT_EQ(DosFileSize(h, size), kDosOk);
  EXPECT_EQ(size, 15u);
  ASSERT_EQ(DosUnlockRegion(h, 0, 52), kDosOk);
}

// Without a lock, or with locks that do not cover the bytes (a record lock at its record
// number), every transfer reads the file as it is; a lock is read ahead only as far as it
// reaches.
TEST_F(ReadAheadTest, NothingIsReadAheadWhereNoLockCoversTheBytes) {
  struct Case {
    const char* Name;
    uint32_t LockOffset;
    uint32_t LockLength;  // 0: no lock
    std::size_t Stale;    // bytes of the second transfer still read ahead
  };
  for (const Case& c : {Case{"no lock", 0, 0, 0}, Case{"record 1's lock", 1, 52, 0},
                        Case{"a lock far beyond", 100000, 52, 0},
                        Case{"a lock of the first 200 bytes", 0, 200, 200 - kTransfer}}) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Open(kAccessReadWrite | kShareDenyNone);
    if (c.LockLength > 0) {
      ASSERT_EQ(DosLockRegion(h, c.LockOffset, c.LockLength), kDosOk);
    }
    ASSERT_EQ(Read(), OriginalAt(0, kTransfer));
    ChangeBehind(kTransfer, 4 * kTransfer, 'Z');
    EXPECT_EQ(Read(), OriginalAt(kTransfer, c.Stale) + std::string(kTransfer - c.Stale, 'Z'));
    DosClose(h);
    h = kNoHandle;
  }
}

}  // namespace
}  // namespace korvel::platform
