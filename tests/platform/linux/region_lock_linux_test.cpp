// Byte-range locks through DOS handles: between opens, between processes, and against the
// ordinary process locks that other programs take on the same files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ChildProcess;
using test::ScratchDir;
using test::WriteFile;

constexpr uint8_t kReadDenyNone = kAccessRead | kShareDenyNone;
constexpr uint8_t kReadWriteDenyNone = kAccessReadWrite | kShareDenyNone;
constexpr uint32_t kWholeFile = 999999999;

// A classic process lock (fcntl F_SETLK), as any other program on the host would take it.
int PlainLock(int fd, short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return fcntl(fd, F_SETLK, &lock);
}

class RegionLockTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(dir.At("KORVEL.DAT"), std::string(520, 'r')); }

  DosHandle Open(uint8_t mode) {
    DosHandle h = kNoHandle;
    EXPECT_EQ(DosOpen("korvel.dat", mode, true, h), kDosOk);
    return h;
  }

  ScratchDir dir;
};

TEST_F(RegionLockTest, RecordRegionHeldByAnotherProcess) {
  ChildProcess child([](ChildProcess& c) {
    DosHandle h;
    if (DosOpen("KORVEL.DAT", kReadWriteDenyNone, true, h) != kDosOk) return 1;
    if (DosLockRegion(h, 5, 52) != kDosOk) return 2;  // record 5: bytes 5 to 56
    c.Signal();
    c.WaitForRelease();
    return 0;
  });
  ASSERT_TRUE(child.WaitForSignal());
  DosHandle h = Open(kReadWriteDenyNone);
  const struct {
    uint32_t Offset;
    uint32_t Length;
    uint16_t Code;
  } cases[] = {
      {0, 52, kLockViolation},                                     // record 0: bytes 0 to 51
      {40, 52, kLockViolation},                                    // record 40: bytes 40 to 91
      {56, 1, kLockViolation},  {0, 5, kDosOk}, {57, 52, kDosOk},  // record 57: bytes 57 to 108
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosLockRegion(h, c.Offset, c.Length), c.Code) << c.Offset << "+" << c.Length;
    if (c.Code == kDosOk) {
      EXPECT_EQ(DosUnlockRegion(h, c.Offset, c.Length), kDosOk);
    }
  }
  child.Kill();  // a process that dies drops its locks
  child.Wait();
  EXPECT_EQ(DosLockRegion(h, 0, 52), kDosOk);
  EXPECT_EQ(DosClose(h), kDosOk);
}

TEST_F(RegionLockTest, MeetsOrdinaryProcessLocksOfOtherPrograms) {
  ChildProcess holder([](ChildProcess& c) {
    int fd = open("KORVEL.DAT", O_RDWR);
    if (fd < 0 || PlainLock(fd, F_WRLCK, 0, 52) != 0) return 1;
    c.Signal();
    c.WaitForRelease();
    return 0;
  });
  ASSERT_TRUE(holder.WaitForSignal());
  DosHandle h = Open(kReadWriteDenyNone);
  EXPECT_EQ(DosLockRegion(h, 0, 52), kLockViolation);
  EXPECT_EQ(DosLockRegion(h, 51, 1), kLockViolation);
  EXPECT_EQ(DosLockRegion(h, 52, 52), kDosOk);
  holder.Release();
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(DosLockRegion(h, 0, 52), kDosOk);

  // And the other way round: the other program's lock is refused while this one holds.
  ChildProcess asker([](ChildProcess&) {
    int fd = open("KORVEL.DAT", O_RDWR);
    if (fd < 0) return 1;
    bool refused = PlainLock(fd, F_WRLCK, 10, 1) != 0 && PlainLock(fd, F_RDLCK, 60, 1) != 0;
    bool free = PlainLock(fd, F_WRLCK, 104, 1) == 0;
    return refused && free ? 0 : 2;
  });
  EXPECT_EQ(asker.Wait(), 0);
  EXPECT_EQ(DosClose(h), kDosOk);
}

TEST_F(RegionLockTest, ReadOnlyHandleTakesASharedLock) {
  DosHandle reader1 = Open(kReadDenyNone);
  DosHandle reader2 = Open(kReadDenyNone);
  DosHandle writer = Open(kReadWriteDenyNone);
  EXPECT_EQ(DosLockRegion(reader1, 0, kWholeFile), kDosOk);
  EXPECT_EQ(DosLockRegion(reader2, 0, kWholeFile), kDosOk);
  EXPECT_EQ(DosLockRegion(writer, 100, 52), kLockViolation);

  // Another program's writer is kept out too, its reader is not.
  ChildProcess other([](ChildProcess&) {
    int fd = open("KORVEL.DAT", O_RDWR);
    if (fd < 0) return 1;
    return PlainLock(fd, F_WRLCK, 0, 1) != 0 && PlainLock(fd, F_RDLCK, 0, 1) == 0 ? 0 : 2;
  });
  EXPECT_EQ(other.Wait(), 0);

  EXPECT_EQ(DosUnlockRegion(reader1, 0, kWholeFile), kDosOk);
  EXPECT_EQ(DosLockRegion(writer, 100, 52), kLockViolation);
  EXPECT_EQ(DosClose(reader2), kDosOk);  // a close drops the handle's locks
  EXPECT_EQ(DosLockRegion(writer, 100, 52), kDosOk);
  EXPECT_EQ(DosLockRegion(reader1, 0, 1), kDosOk);  // below the writer's region
  EXPECT_EQ(DosClose(reader1), kDosOk);
  EXPECT_EQ(DosClose(writer), kDosOk);
}

TEST_F(RegionLockTest, WholeFileLockOnAnEmptyFileCoversItsBytesExactly) {
  DosHandle created, other;
  ASSERT_EQ(DosCreate("BULLETIN.BBS", true, created), kDosOk);
  EXPECT_EQ(DosLockRegion(created, 0, kWholeFile), kDosOk);
  ASSERT_EQ(DosOpen("BULLETIN.BBS", kReadWriteDenyNone, false, other), kDosOk);
  EXPECT_EQ(DosLockRegion(other, kWholeFile - 1, 1), kLockViolation);
  EXPECT_EQ(DosLockRegion(other, kWholeFile, 1), kDosOk);
  EXPECT_EQ(DosUnlockRegion(created, 0, kWholeFile), kDosOk);
  EXPECT_EQ(DosLockRegion(other, 0, 1), kDosOk);
  EXPECT_EQ(DosClose(other), kDosOk);
  EXPECT_EQ(DosClose(created), kDosOk);
}

TEST_F(RegionLockTest, LocksStayClearOfTheSharingOfOpens) {
  DosHandle h = Open(kReadWriteDenyNone);
  // The largest region a 32-bit offset and length can name.
  EXPECT_EQ(DosLockRegion(h, 0xFFFFFFFFu, 0xFFFFFFFFu), kDosOk);
  EXPECT_EQ(DosLockRegion(h, 0, kWholeFile), kDosOk);
  DosHandle second = Open(kReadWriteDenyNone);
  EXPECT_EQ(DosLockRegion(second, 0xFFFFFFFFu, 1), kLockViolation);
  EXPECT_EQ(DosClose(second), kDosOk);
  // A lock of no bytes locks nothing (the host would take it for a lock to the end).
  EXPECT_EQ(DosLockRegion(h, 0, 0), kDosOk);
  EXPECT_EQ(DosClose(h), kDosOk);
}

TEST_F(RegionLockTest, ClosedHandleIsInvalid) {
  DosHandle h = Open(kReadWriteDenyNone);
  EXPECT_EQ(DosLockRegion(h, 0, 52), kDosOk);
  EXPECT_EQ(DosClose(h), kDosOk);
  EXPECT_EQ(DosLockRegion(h, 0, 52), kInvalidHandle);
  EXPECT_EQ(DosUnlockRegion(h, 0, 52), kInvalidHandle);
  DosHandle again = Open(kReadWriteDenyNone);  // the closed handle's lock is gone
  EXPECT_EQ(DosLockRegion(again, 0, 52), kDosOk);
  EXPECT_EQ(DosClose(again), kDosOk);
}

}  // namespace
}  // namespace korvel::platform
