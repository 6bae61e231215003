// The file services on Windows: share modes between this process and a real second one,
// creates that a holder refuses without the file being cut, an open and locks given back when
// a holder is killed, names that are no regular file and the DOS error codes.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/win32/holding_process_win32.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using holding::HoldLocked;
using holding::HoldOpen;
using holding::Holds;
using test::ChildProcess;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Gives the code of a single open and closes the handle again on success, so one probe never
// becomes a hold that the next probe runs into.
uint16_t TryOpen(const std::string& name, uint8_t mode) {
  DosHandle handle = kNoHandle;
  uint16_t code = DosOpen(name, mode, true, handle);
  if (code == kDosOk) DosClose(handle);
  return code;
}

// An open's mode byte is one of these sharings OR'ed with one of the accesses below, which makes 4
// x 3 = 12 modes for each side of a pair.
constexpr uint8_t kSharings[] = {kShareDenyReadWrite, kShareDenyWrite, kShareDenyRead,
                                 kShareDenyNone};
constexpr uint8_t kAccesses[] = {kAccessRead, kAccessWrite, kAccessReadWrite};

// Both tests work by exclusion, so kAccessReadWrite counts as reading and as writing.
bool Reads(uint8_t access) { return access != kAccessWrite; }
bool Writes(uint8_t access) { return access != kAccessRead; }
bool DeniesRead(uint8_t sharing) {
  return sharing == kShareDenyReadWrite || sharing == kShareDenyRead;
}
bool DeniesWrite(uint8_t sharing) {
  return sharing == kShareDenyReadWrite || sharing == kShareDenyWrite;
}

// DOS's rule for two opens in sharing modes: neither's access is denied by the other.
bool DosAgrees(uint8_t heldAccess, uint8_t heldSharing, uint8_t access, uint8_t sharing) {
  // Looks one way only: whether access `a` runs into what sharing `s` denies.
  auto denied = [](uint8_t a, uint8_t s) {
    return (Reads(a) && DeniesRead(s)) || (Writes(a) && DeniesWrite(s));
  };
  // Both directions count. Held for writing with deny-none and asked for reading with deny-write,
  // the first check passes, but the second finds the held write denied by the newcomer, so the
  // pair is refused.
  return !denied(access, heldSharing) && !denied(heldAccess, sharing);
}

// The tests open KORVEL.DAT by its bare name and read it back through dir.At, so they rely on the
// scratch directory being the current one.
class DosFilesWin32Test : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(dir.At("KORVEL.DAT"), "held by another node"); }
  ScratchDir dir;
};

// One holder process for each of the 12 held modes, each asked in 12 ways: 144 pairs, with
// DosAgrees giving the expected answer.
TEST_F(DosFilesWin32Test, EveryPairOfSharingOpensFollowsTheDosRules) {
  for (uint8_t heldAccess : kAccesses) {
    for (uint8_t heldSharing : kSharings) {
      ChildProcess holder(HoldOpen("KORVEL.DAT", heldAccess | heldSharing));
      ASSERT_TRUE(Holds(holder));
      for (uint8_t access : kAccesses) {
        for (uint8_t sharing : kSharings) {
          SCOPED_TRACE("held " + std::to_string(heldAccess | heldSharing) + ", asked " +
                       std::to_string(access | sharing));
          const uint16_t expected =
              DosAgrees(heldAccess, heldSharing, access, sharing) ? kDosOk : kAccessDenied;
          EXPECT_EQ(TryOpen("KORVEL.DAT", access | sharing), expected);
        }
      }
      // The holder must be gone before the next round, or its open would still count against the
      // next holder and the next probes.
      holder.Release();
      EXPECT_EQ(holder.Wait(), 0);
    }
  }
}

TEST_F(DosFilesWin32Test, ACreateAgainstAnyHolderIsRefusedAndCutsNothing) {
  for (uint8_t heldSharing : kSharings) {
    SCOPED_TRACE(heldSharing);
    ChildProcess holder(HoldOpen("KORVEL.DAT", kAccessRead | heldSharing));
    ASSERT_TRUE(Holds(holder));
    DosHandle handle = kNoHandle;
    EXPECT_EQ(DosCreate("KORVEL.DAT", true, handle), kAccessDenied);
    EXPECT_EQ(handle, kNoHandle);
    // The name being taken decides here, so the code differs from that of the plain create above,
    // which the holder refuses.
    EXPECT_EQ(DosCreateNew("KORVEL.DAT", true, handle), kFileExists);
    holder.Release();
    EXPECT_EQ(holder.Wait(), 0);
    // Read only after the holder has ended, since one that denies reading could refuse this read
    // too.
    EXPECT_EQ(ReadFile(dir.At("KORVEL.DAT")), "held by another node");
  }
  // With the holder gone the create cuts the file; while the create holds it no one opens it.
  DosHandle handle = kNoHandle;
  ASSERT_EQ(DosCreate("KORVEL.DAT", true, handle), kDosOk);
  // Asks for reading with deny-none, which leaves the create's own hold as the reason for a
  // refusal. The child then signals 'x' and exits with the DOS code of its failed open.
  ChildProcess other(HoldOpen("KORVEL.DAT", kAccessRead | kShareDenyNone));
  char tag = 0;
  EXPECT_TRUE(other.WaitForSignal(&tag));
  EXPECT_EQ(tag, 'x');
  EXPECT_EQ(other.Wait(), kAccessDenied);
  DosClose(handle);
  EXPECT_EQ(ReadFile(dir.At("KORVEL.DAT")), "");
}

TEST_F(DosFilesWin32Test, AKilledHolderGivesBackItsOpenAndItsLocksAtOnce) {
  ChildProcess holder(HoldLocked("KORVEL.DAT", kAccessReadWrite | kShareDenyWrite, 0, 52));
  ASSERT_TRUE(Holds(holder));
  DosHandle handle = kNoHandle;
  // Reading with deny-none agrees with the holder's read-write and deny-write, so this handle can
  // be open beside it and meet the lock itself.
  ASSERT_EQ(DosOpen("KORVEL.DAT", kAccessRead | kShareDenyNone, true, handle), kDosOk);
  EXPECT_EQ(DosLockRegion(handle, 0, 52), kLockViolation);
  EXPECT_EQ(TryOpen("KORVEL.DAT", kAccessReadWrite | kShareDenyNone), kAccessDenied);
  holder.Kill();
  // Waiting comes first, so that the process has ended before the lock and the open are tried
  // again, once each and without a retry.
  EXPECT_EQ(holder.Wait(), -9);
  EXPECT_EQ(DosLockRegion(handle, 0, 52), kDosOk);
  EXPECT_EQ(TryOpen("KORVEL.DAT", kAccessReadWrite | kShareDenyNone), kDosOk);
  DosClose(handle);
}

TEST_F(DosFilesWin32Test, NamesThatAreNoRegularFileAreNotFound) {
  CreateDirectoryW(L"DIR.DAT", nullptr);
  // Kept open through the loop, so that a pipe that exists and one that does not are both seen to
  // give the same answer.
  HANDLE pipe = CreateNamedPipeW(L"\\\\.\\pipe\\korvel-test-pipe", PIPE_ACCESS_DUPLEX,
                                 PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  // BBS\COM1.DAT gives file not found although this test makes no BBS directory; an ordinary name
  // under a missing directory gives kPathNotFound, as the next test shows.
  for (const char* name : {"NUL", "CON", "nul.txt", "BBS\\COM1.DAT", "Lpt9", "DIR.DAT",
                           "\\\\.\\pipe\\korvel-test-pipe", "\\\\.\\pipe\\korvel-no-such-pipe"}) {
    SCOPED_TRACE(name);
    DosHandle handle = kNoHandle;
    EXPECT_EQ(DosOpen(name, kAccessRead | kShareDenyNone, true, handle), kFileNotFound);
    EXPECT_EQ(DosOpen(name, kAccessRead, false, handle), kFileNotFound);
    EXPECT_EQ(handle, kNoHandle);
    EXPECT_FALSE(FindFirstPlainFile(name));
  }
  for (const char* name : {"NUL", "AUX.BBS", "DIR.DAT"}) {
    SCOPED_TRACE(name);
    DosHandle handle = kNoHandle;
    EXPECT_EQ(DosCreate(name, true, handle), kFileNotFound);
    EXPECT_EQ(DosCreateNew(name, true, handle), kFileNotFound);
  }
  CloseHandle(pipe);
}

TEST_F(DosFilesWin32Test, FailuresGiveDosCodes) {
  WriteFile(dir.At("READONLY.DAT"), "keep");
  SetFileAttributesW(L"READONLY.DAT", FILE_ATTRIBUTE_READONLY);
  struct Case {
    const char* Name;
    uint8_t Mode;
    uint16_t Expected;
  };
  // The last two rows fail for their mode byte alone, as KORVEL.DAT exists and nothing holds it.
  const Case cases[] = {
      {"MISSING.DAT", kAccessRead | kShareDenyNone, kFileNotFound},
      {"NO\\SUCH\\DIR.DAT", kAccessRead | kShareDenyNone, kPathNotFound},
      {"READONLY.DAT", kAccessReadWrite | kShareDenyNone, kAccessDenied},
      {"READONLY.DAT", kAccessWrite | kShareDenyNone, kAccessDenied},
      {"READONLY.DAT", kAccessRead | kShareDenyNone, kDosOk},
      {"KORVEL.DAT", 0x08 | kAccessRead, kInvalidAccess},
      {"KORVEL.DAT", kAccessReadWrite | 0x50, kInvalidAccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.Mode));
    EXPECT_EQ(TryOpen(c.Name, c.Mode), c.Expected);
  }
  DosHandle handle = kNoHandle;
  EXPECT_EQ(DosCreate("READONLY.DAT", true, handle), kAccessDenied);
  // The refused create must not have cut the file on its way to failing.
  EXPECT_EQ(ReadFile(dir.At("READONLY.DAT")), "keep");
  EXPECT_EQ(DosCreateNew("KORVEL.DAT", false, handle), kFileExists);
  EXPECT_EQ(DosCreate("NO\\SUCH\\NEW.DAT", true, handle), kPathNotFound);
  uint16_t done = 0;
  uint8_t byte = 0;
  // 4711 is a handle that no open in this test returned.
  EXPECT_EQ(DosRead(4711, &byte, 1, done), kInvalidHandle);
  EXPECT_EQ(DosLockRegion(4711, 0, 1), kInvalidHandle);
  // Windows does not delete a file marked read-only, so the mark comes off before the scratch
  // directory is done with.
  SetFileAttributesW(L"READONLY.DAT", FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace korvel::platform
