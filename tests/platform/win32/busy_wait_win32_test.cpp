// The waits after a busy lock or open on Windows, against a real second process: they end when
// the other process lets go (the region is then this handle's), and an open wait with no open
// to wait for lasts its bound.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/busy_wait.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ChildBodyCall;
using test::ChildProcess;

constexpr uint8_t kReadWriteDenyNone = kAccessReadWrite | kShareDenyNone;
constexpr uint32_t kLongBound = 30000;  // far beyond the holders' hold
constexpr uint32_t kShortBound = 300;
constexpr DWORD kHoldMs = 300;

double NowMs() {
  LARGE_INTEGER count{}, frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Args: offset, length. Locks the region of KORVEL.DAT, signals '!', lets go after a moment
// keeping the file open, signals 'u' and waits to be released.
KORVEL_CHILD_BODY(HoldRegionForAMoment) {
  DosHandle h = kNoHandle;
  const uint32_t offset = static_cast<uint32_t>(std::stoul(args[0]));
  const uint32_t length = static_cast<uint32_t>(std::stoul(args[1]));
  if (DosOpen("KORVEL.DAT", kReadWriteDenyNone, true, h) != kDosOk ||
      DosLockRegion(h, offset, length) != kDosOk)
    return 1;
  self.Signal('!');
  Sleep(kHoldMs);
  DosUnlockRegion(h, offset, length);
  self.Signal('u');
  self.WaitForRelease();
  return 0;
}

// Args: name, open-mode byte. Holds the file open, signals '!', closes it after a moment,
// signals 'c' and waits to be released.
KORVEL_CHILD_BODY(HoldOpenForAMoment) {
  DosHandle h = kNoHandle;
  if (DosOpen(args[0], static_cast<uint8_t>(std::stoi(args[1])), true, h) != kDosOk) return 1;
  self.Signal('!');
  Sleep(kHoldMs);
  DosClose(h);
  self.Signal('c');
  self.WaitForRelease();
  return 0;
}

// Args: offset, length. The code of one lock attempt through a fresh open.
KORVEL_CHILD_BODY(ProbeRegion) {
  DosHandle h = kNoHandle;
  if (DosOpen("KORVEL.DAT", kReadWriteDenyNone, true, h) != kDosOk) return 255;
  return DosLockRegion(h, static_cast<uint32_t>(std::stoul(args[0])),
                       static_cast<uint32_t>(std::stoul(args[1])));
}

uint16_t ProbeLock(uint32_t offset, uint32_t length) {
  ChildProcess probe(
      ChildBodyCall{"ProbeRegion", {std::to_string(offset), std::to_string(length)}});
  return static_cast<uint16_t>(probe.Wait());
}

class BusyWaitWin32Test : public ::testing::Test {
 protected:
  void SetUp() override { test::WriteFile(dir.At("KORVEL.DAT"), std::string(52 * 100, 'r')); }
  test::ScratchDir dir;
};

TEST_F(BusyWaitWin32Test, ARegionWaitEndsWhenTheOtherProcessLetsGoAndTheRegionIsThisHandles) {
  ChildProcess holder(ChildBodyCall{"HoldRegionForAMoment", {"5", "52"}});
  ASSERT_TRUE(holder.WaitForSignal());
  DosHandle h = kNoHandle;
  ASSERT_EQ(DosOpen("KORVEL.DAT", kReadWriteDenyNone, true, h), kDosOk);
  ASSERT_EQ(DosLockRegion(h, 40, 52), kLockViolation);
  const double started = NowMs();
  HostWaitForRegion(h, 40, 52, kLongBound);
  EXPECT_LT(NowMs() - started, kLongBound / 2);
  char tag = 0;
  ASSERT_TRUE(holder.WaitForSignal(&tag));
  EXPECT_EQ(tag, 'u');  // the holder had let go
  EXPECT_EQ(ProbeLock(91, 1), kLockViolation) << "the wait holds the region";
  EXPECT_EQ(DosLockRegion(h, 40, 52), kDosOk);
  EXPECT_EQ(DosUnlockRegion(h, 40, 52), kDosOk);
  EXPECT_EQ(ProbeLock(40, 52), kDosOk);
  holder.Release();
  EXPECT_EQ(holder.Wait(), 0);
  DosClose(h);
}

// The other open closes during the wait, or already between the refused attempt and the wait
// (then the wait finds it gone at its first look): either way the wait ends then, not after
// its bound.
TEST_F(BusyWaitWin32Test, AnOpenWaitEndsWhenTheOtherOpenCloses) {
  const uint8_t denyAll = kAccessReadWrite | kShareDenyReadWrite;
  for (const bool closedBeforeTheWait : {false, true}) {
    SCOPED_TRACE(closedBeforeTheWait ? "closed before the wait" : "closed during the wait");
    ChildProcess holder(
        ChildBodyCall{"HoldOpenForAMoment", {"KORVEL.DAT", std::to_string(denyAll)}});
    ASSERT_TRUE(holder.WaitForSignal());
    DosHandle h = kNoHandle;
    ASSERT_EQ(DosOpen("KORVEL.DAT", kReadWriteDenyNone, true, h), kAccessDenied);
    char tag = 0;
    if (closedBeforeTheWait) {
      ASSERT_TRUE(holder.WaitForSignal(&tag));
      ASSERT_EQ(tag, 'c');
    }
    const double started = NowMs();
    HostWaitForOpen("KORVEL.DAT", kReadWriteDenyNone, false, kLongBound);
    EXPECT_LT(NowMs() - started, kLongBound / 2);
    if (!closedBeforeTheWait) {
      ASSERT_TRUE(holder.WaitForSignal(&tag));
      EXPECT_EQ(tag, 'c');
    }
    EXPECT_EQ(DosOpen("KORVEL.DAT", kReadWriteDenyNone, true, h), kDosOk);
    DosClose(h);
    holder.Release();
    EXPECT_EQ(holder.Wait(), 0);
  }
}

TEST_F(BusyWaitWin32Test, AnOpenWaitWithNoOtherOpenToWaitForLastsItsBound) {
  test::WriteFile(dir.At("RDONLY.DAT"), "read only");
  SetFileAttributesW(L"RDONLY.DAT", FILE_ATTRIBUTE_READONLY);
  for (const char* name : {"RDONLY.DAT", "MISSING.DAT", "NUL"}) {
    SCOPED_TRACE(name);
    const double started = NowMs();
    HostWaitForOpen(name, kReadWriteDenyNone, false, kShortBound);
    EXPECT_GE(NowMs() - started, kShortBound - 1);
  }
  SetFileAttributesW(L"RDONLY.DAT", FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace korvel::platform
