// DOS sharing modes between opens of one file: opens in the same process count as separate
// parties, like two nodes, and real second processes hold files against this one.
#include "platform/linux/sharing_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/sharing_claims.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ChildProcess;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

constexpr uint8_t R = kAccessRead;
constexpr uint8_t W = kAccessWrite;
constexpr uint8_t RW = kAccessReadWrite;

class SharingTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(dir.At("Korvel.Dat"), "records"); }
  ScratchDir dir;
};

TEST_F(SharingTest, SecondOpenFollowsTheSharingRules) {
  const struct {
    uint8_t First;
    uint8_t Second;
    uint16_t Code;
  } cases[] = {
      {R | kShareDenyNone, R | kShareDenyNone, kDosOk},
      {RW | kShareDenyNone, RW | kShareDenyNone, kDosOk},
      {W | kShareDenyNone, RW | kShareDenyNone, kDosOk},
      // Deny read and write refuses every other open, and is refused by every existing one.
      {RW | kShareDenyReadWrite, R | kShareDenyNone, kAccessDenied},
      {R | kShareDenyReadWrite, W | kShareDenyNone, kAccessDenied},
      {W | kShareDenyReadWrite, R | kShareDenyNone, kAccessDenied},
      {R | kShareDenyNone, R | kShareDenyReadWrite, kAccessDenied},
      {W | kShareDenyNone, W | kShareDenyReadWrite, kAccessDenied},
      // Deny write: readers may join, writers may not.
      {R | kShareDenyWrite, R | kShareDenyNone, kDosOk},
      {R | kShareDenyWrite, R | kShareDenyWrite, kDosOk},
      {R | kShareDenyWrite, W | kShareDenyNone, kAccessDenied},
      {R | kShareDenyWrite, RW | kShareDenyNone, kAccessDenied},
      {W | kShareDenyNone, R | kShareDenyWrite, kAccessDenied},
      {RW | kShareDenyNone, R | kShareDenyWrite, kAccessDenied},
      // Deny read: writers may join, readers may not.
      {R | kShareDenyRead, W | kShareDenyNone, kDosOk},
      {W | kShareDenyRead, W | kShareDenyRead, kDosOk},
      {W | kShareDenyRead, R | kShareDenyNone, kAccessDenied},
      {R | kShareDenyNone, W | kShareDenyRead, kAccessDenied},
      // Compatibility mode meets everything, another compatibility open included.
      {R | kShareCompatibility, R | kShareDenyNone, kAccessDenied},
      {R | kShareDenyNone, R | kShareCompatibility, kAccessDenied},
      {RW | kShareDenyNone, W | kShareCompatibility, kAccessDenied},
      {R | kShareCompatibility, R | kShareCompatibility, kAccessDenied},
  };
  for (const auto& c : cases) {
    DosHandle first, second;
    ASSERT_EQ(DosOpen("KORVEL.DAT", c.First, true, first), kDosOk) << int(c.First);
    EXPECT_EQ(DosOpen("korvel.dat", c.Second, true, second), c.Code)
        << int(c.First) << " then " << int(c.Second);
    if (c.Code == kDosOk) {
      EXPECT_EQ(DosClose(second), kDosOk);
    }
    EXPECT_EQ(DosClose(first), kDosOk);
    // Closing the first open releases its claims: the second mode is free now.
    ASSERT_EQ(DosOpen("KORVEL.DAT", c.Second, true, second), kDosOk) << int(c.Second);
    EXPECT_EQ(DosClose(second), kDosOk);
  }
}

TEST_F(SharingTest, SharedCreateCountsAsCompatibilityReadWrite) {
  for (uint8_t other : {uint8_t(R | kShareDenyNone), uint8_t(RW | kShareDenyNone)}) {
    DosHandle created, opened;
    ASSERT_EQ(DosCreate("KORVEL.DAT", true, created), kDosOk);
    EXPECT_EQ(DosOpen("KORVEL.DAT", other, true, opened), kAccessDenied) << int(other);
    EXPECT_EQ(DosCreate("KORVEL.DAT", true, opened), kAccessDenied);
    EXPECT_EQ(DosClose(created), kDosOk);

    ASSERT_EQ(DosOpen("KORVEL.DAT", other, true, opened), kDosOk);
    EXPECT_EQ(DosCreate("KORVEL.DAT", true, created), kAccessDenied) << int(other);
    EXPECT_EQ(DosCreateNew("KORVEL.DAT", true, created), kFileExists);
    EXPECT_EQ(DosClose(opened), kDosOk);
  }
}

TEST_F(SharingTest, OpensThatDoNotTakePartAreNeverRefused) {
  DosHandle holder, plain;
  ASSERT_EQ(DosOpen("KORVEL.DAT", RW | kShareDenyReadWrite, true, holder), kDosOk);
  EXPECT_EQ(DosOpen("KORVEL.DAT", R | kShareCompatibility, false, plain), kDosOk);
  EXPECT_EQ(DosClose(plain), kDosOk);
  EXPECT_EQ(DosCreate("KORVEL.DAT", false, plain), kDosOk);
  EXPECT_EQ(DosClose(plain), kDosOk);
  EXPECT_EQ(DosClose(holder), kDosOk);

  // Nor do they hold anything against the opens that take part.
  ASSERT_EQ(DosOpen("KORVEL.DAT", RW | kShareCompatibility, false, plain), kDosOk);
  EXPECT_EQ(DosOpen("KORVEL.DAT", RW | kShareDenyReadWrite, true, holder), kDosOk);
  EXPECT_EQ(DosClose(holder), kDosOk);
  EXPECT_EQ(DosClose(plain), kDosOk);
}

// A child that opens the file with `mode`, signals, and holds it until released.
int HoldOpen(ChildProcess& child, uint8_t mode) {
  DosHandle h;
  if (DosOpen("KORVEL.DAT", mode, true, h) != kDosOk) return 1;
  child.Signal();
  child.WaitForRelease();
  DosClose(h);
  child.Signal();
  child.WaitForRelease();
  return 0;
}

TEST_F(SharingTest, OpenHeldByAnotherProcessIsRefusedUntilItCloses) {
  ChildProcess child([](ChildProcess& c) { return HoldOpen(c, RW | kShareDenyReadWrite); });
  ASSERT_TRUE(child.WaitForSignal());
  DosHandle h;
  EXPECT_EQ(DosOpen("KORVEL.DAT", R | kShareDenyNone, true, h), kAccessDenied);
  EXPECT_EQ(DosOpen("KORVEL.DAT", RW | kShareDenyNone, true, h), kAccessDenied);
  child.Release();
  ASSERT_TRUE(child.WaitForSignal());  // closed, still running
  EXPECT_EQ(DosOpen("KORVEL.DAT", RW | kShareDenyReadWrite, true, h), kDosOk);
  EXPECT_EQ(DosClose(h), kDosOk);
  child.Release();
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(SharingTest, KilledProcessReleasesItsOpens) {
  ChildProcess child([](ChildProcess& c) { return HoldOpen(c, R | kShareDenyWrite); });
  ASSERT_TRUE(child.WaitForSignal());
  DosHandle h;
  EXPECT_EQ(DosOpen("KORVEL.DAT", RW | kShareDenyNone, true, h), kAccessDenied);
  EXPECT_EQ(DosOpen("KORVEL.DAT", R | kShareDenyNone, true, h), kDosOk);  // readers may join
  EXPECT_EQ(DosClose(h), kDosOk);
  child.Kill();
  EXPECT_EQ(child.Wait(), -SIGKILL);
  EXPECT_EQ(DosOpen("KORVEL.DAT", RW | kShareDenyNone, true, h), kDosOk);
  EXPECT_EQ(DosClose(h), kDosOk);
}

TEST_F(SharingTest, SharedCreateNeverCutsAFileAnotherProcessHolds) {
  ChildProcess child([](ChildProcess& c) { return HoldOpen(c, R | kShareDenyNone); });
  ASSERT_TRUE(child.WaitForSignal());
  DosHandle h;
  EXPECT_EQ(DosCreate("KORVEL.DAT", true, h), kAccessDenied);
  EXPECT_EQ(h, kNoHandle);
  EXPECT_EQ(ReadFile(dir.At("Korvel.Dat")), "records");
  child.Release();
  ASSERT_TRUE(child.WaitForSignal());
  ASSERT_EQ(DosCreate("KORVEL.DAT", true, h), kDosOk);
  EXPECT_EQ(ReadFile(dir.At("Korvel.Dat")), "");
  EXPECT_EQ(DosClose(h), kDosOk);
  child.Release();
  EXPECT_EQ(child.Wait(), 0);
}

// Two processes race to open the file denying everyone else, over and over. While one holds
// it, it makes a marker file that must not exist yet: two holders at once would find it.
int RaceForTheFile(uint8_t mode, int rounds) {
  int held = 0;
  for (int i = 0; i < rounds || (held == 0 && i < 100 * rounds); ++i) {
    DosHandle h;
    if (DosOpen("KORVEL.DAT", mode, true, h) != kDosOk) continue;
    ++held;
    int marker = open("inside", O_CREAT | O_EXCL | O_WRONLY, 0644);
    if (marker < 0) return 2;
    close(marker);
    unlink("inside");
    DosClose(h);
  }
  return held > 0 ? 0 : 3;
}

TEST_F(SharingTest, RacingOpensNeverBothPass) {
  for (uint8_t mode : {uint8_t(RW | kShareDenyReadWrite), uint8_t(R | kShareDenyReadWrite)}) {
    ChildProcess child([mode](ChildProcess&) { return RaceForTheFile(mode, 3000); });
    EXPECT_EQ(RaceForTheFile(mode, 3000), 0) << int(mode);
    EXPECT_EQ(child.Wait(), 0) << int(mode);
  }
}

// Two writable opens whose claims meet, made at once by two processes round after round: one
// of them goes in and the other is refused, never both, whichever way their first tries
// without the guard and their checks under it fall. `mode` -1 is a shared create.
uint16_t OpenForRace(int mode, DosHandle& h) {
  if (mode < 0) return DosCreate("KORVEL.DAT", true, h);
  return DosOpen("KORVEL.DAT", static_cast<uint8_t>(mode), true, h);
}

TEST_F(SharingTest, RacingWritableOpensNeverBothFail) {
  struct Pair {
    int Mine;
    int Theirs;
  };
  constexpr int kRounds = 1500;
  for (const Pair& pair :
       {Pair{RW | kShareDenyReadWrite, RW | kShareDenyReadWrite},
        Pair{RW | kShareDenyNone, W | kShareDenyWrite}, Pair{-1, RW | kShareDenyNone}}) {
    SCOPED_TRACE(std::to_string(pair.Mine) + " against " + std::to_string(pair.Theirs));
    const int theirs = pair.Theirs;
    ChildProcess child([theirs](ChildProcess& c) {
      for (int i = 0; i < kRounds; ++i) {
        c.WaitForRelease();
        DosHandle h = kNoHandle;
        const bool in = OpenForRace(theirs, h) == kDosOk;
        c.Signal(in ? 'p' : 'f');
        c.WaitForRelease();
        if (in) DosClose(h);
        c.Signal('c');
      }
      return 0;
    });
    int bothIn = 0, bothOut = 0;
    for (int i = 0; i < kRounds; ++i) {
      child.Release();
      DosHandle h = kNoHandle;
      const bool in = OpenForRace(pair.Mine, h) == kDosOk;
      char tag = 0;
      ASSERT_TRUE(child.WaitForSignal(&tag));
      bothIn += in && tag == 'p';
      bothOut += !in && tag == 'f';
      if (in) DosClose(h);
      child.Release();
      ASSERT_TRUE(child.WaitForSignal(&tag));
    }
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(bothIn, 0);
    EXPECT_EQ(bothOut, 0);
  }
}

// The claims as they were once taken, one request per byte: a shared lock on each of the
// open's own bytes, then a test of each byte it must not meet; a refusal lets go of all four.
uint16_t ClaimBytewise(int fd, const SharingClaim& claim) {
  auto request = [fd](uint64_t byte, short type, int command) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(byte);
    lock.l_len = 1;
    const int result = fcntl(fd, command, &lock);
    return command == F_OFD_GETLK ? (result == 0 && lock.l_type == F_UNLCK) : result == 0;
  };
  auto release = [&] {
    for (uint64_t b = kSharingBase; b < kSharingBase + 4; ++b) request(b, F_UNLCK, F_OFD_SETLK);
  };
  for (const ClaimByte& c : OwnBytes(claim)) {
    if (c.Applies && !request(c.Byte, F_RDLCK, F_OFD_SETLK)) {
      release();
      return kAccessDenied;
    }
  }
  for (const ClaimByte& t : TestedBytes(claim)) {
    if (t.Applies && !request(t.Byte, F_WRLCK, F_OFD_GETLK)) {
      release();
      return kAccessDenied;
    }
  }
  return kDosOk;
}

// Which of the four claim bytes some open other than `probe` holds, as a bit mask.
int HeldClaimBytes(int probe) {
  int held = 0;
  for (int i = 0; i < 4; ++i) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(kSharingBase + static_cast<uint64_t>(i));
    lock.l_len = 1;
    if (fcntl(probe, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) held |= 1 << i;
  }
  return held;
}

// What a second process holds the file with: a shared open of a mode, a shared create, or
// (as another program might) a write lock over the claim bytes from the second one on.
struct Holder {
  const char* What;
  int Mode;  // an open-mode byte; -1 a create; -2 the foreign lock; -3 nothing
};

// Every claim's bytes taken and tested in runs of consecutive bytes are granted and refused
// exactly as byte by byte, against every kind of holder in a real second process, and when
// granted hold the same bytes.
TEST_F(SharingTest, ClaimsInRunsOfBytesAnswerAsByteByByte) {
  std::vector<Holder> holders{{"nothing", -3}, {"a create", -1}, {"a foreign lock", -2}};
  std::vector<SharingClaim> claims{CreateClaim()};
  for (uint8_t access : {R, W, RW}) {
    for (uint8_t sharing : {kShareCompatibility, kShareDenyReadWrite, kShareDenyWrite,
                            kShareDenyRead, kShareDenyNone}) {
      holders.push_back({"an open", access | sharing});
      claims.push_back(ClaimFor(access, sharing));
    }
  }
  int refusals = 0;
  for (const Holder& holder : holders) {
    const int mode = holder.Mode;
    ChildProcess child([mode](ChildProcess& c) {
      DosHandle h = kNoHandle;
      int fd = -1;
      if (mode == -1 && DosCreate("KORVEL.DAT", true, h) != kDosOk) return 1;
      if (mode >= 0 && DosOpen("KORVEL.DAT", static_cast<uint8_t>(mode), true, h) != kDosOk)
        return 1;
      if (mode == -2) {
        fd = open("Korvel.Dat", O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(kSharingBase + 1);
        lock.l_len = 0;
        if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) return 1;
      }
      c.Signal();
      c.WaitForRelease();
      if (h != kNoHandle) DosClose(h);
      if (fd >= 0) close(fd);
      return 0;
    });
    ASSERT_TRUE(child.WaitForSignal()) << holder.What << " " << mode;
    const int probe = open(dir.At("Korvel.Dat").c_str(), O_RDWR);
    ASSERT_GE(probe, 0);
    const int before = HeldClaimBytes(probe);
    for (const SharingClaim& claim : claims) {
      for (bool writable : {false, true}) {
        SCOPED_TRACE(std::string(holder.What) + " " + std::to_string(mode) + ", claim " +
                     std::to_string(claim.Reads) + std::to_string(claim.Writes) +
                     std::to_string(claim.DeniesRead) + std::to_string(claim.DeniesWrite) +
                     (writable ? " writable" : " read-only"));
        const int runs = open(dir.At("Korvel.Dat").c_str(), writable ? O_RDWR : O_RDONLY);
        const int bytes = open(dir.At("Korvel.Dat").c_str(), writable ? O_RDWR : O_RDONLY);
        ASSERT_GE(runs, 0);
        ASSERT_GE(bytes, 0);
        const uint16_t byRuns = ClaimSharing(runs, writable, claim);
        const int heldByRuns = HeldClaimBytes(probe);
        close(runs);
        const uint16_t byBytes = ClaimBytewise(bytes, claim);
        const int heldByBytes = HeldClaimBytes(probe);
        close(bytes);
        EXPECT_EQ(byRuns, byBytes);
        EXPECT_EQ(heldByRuns, heldByBytes);
        // A refusal leaves nothing claimed: only the holder's bytes show.
        if (byRuns != kDosOk) {
          EXPECT_EQ(heldByRuns, before);
          ++refusals;
        }
      }
    }
    close(probe);
    child.Release();
    EXPECT_EQ(child.Wait(), 0);
  }
  EXPECT_GT(refusals, 0);  // the table meets refusals as well as grants
}

}  // namespace
}  // namespace korvel::platform
