// Region locks through DOS handles on Windows: between this process and a real second one, on
// handles of every access.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/win32/holding_process_win32.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using holding::HoldLocked;
using holding::Holds;
using test::ChildProcess;
using test::ScratchDir;
using test::WriteFile;

class RegionLockWin32Test : public ::testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(RegionLockWin32Test, RegionLocksExcludeAnotherProcessOnEveryHandle) {
  WriteFile(dir.At("KORVEL.DAT"), std::string(520, 'r'));
  // Record 5 of KORVEL.DAT, locked at offset 5: bytes 5 to 56.
  ChildProcess holder(HoldLocked("KORVEL.DAT", kAccessReadWrite | kShareDenyNone, 5, 52));
  ASSERT_TRUE(Holds(holder));
  struct Case {
    uint8_t Access;
    uint32_t Offset;
    uint16_t Expected;
  };
  const Case cases[] = {
      {kAccessReadWrite, 0, kLockViolation},
      {kAccessReadWrite, 40, kLockViolation},
      {kAccessReadWrite, 57, kDosOk},
      {kAccessRead, 0, kLockViolation},
      {kAccessRead, 57, kDosOk},
      {kAccessWrite, 56, kLockViolation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Access) + " at " + std::to_string(c.Offset));
    DosHandle handle = kNoHandle;
    ASSERT_EQ(DosOpen("KORVEL.DAT", c.Access | kShareDenyNone, true, handle), kDosOk);
    EXPECT_EQ(DosLockRegion(handle, c.Offset, 52), c.Expected);
    if (c.Expected == kDosOk) {
      EXPECT_EQ(DosUnlockRegion(handle, c.Offset, 52), kDosOk);
    }
    DosClose(handle);
  }
  holder.Release();
  EXPECT_EQ(holder.Wait(), 0);

  // A lock taken through a read-only handle is exclusive too: it keeps out another process.
  DosHandle reader = kNoHandle;
  ASSERT_EQ(DosOpen("KORVEL.DAT", kAccessRead | kShareDenyNone, true, reader), kDosOk);
  ASSERT_EQ(DosLockRegion(reader, 0, 52), kDosOk);
  ChildProcess asker(HoldLocked("KORVEL.DAT", kAccessRead | kShareDenyNone, 51, 1));
  char tag = 0;
  EXPECT_TRUE(asker.WaitForSignal(&tag));
  EXPECT_EQ(tag, 'x');
  EXPECT_EQ(asker.Wait(), kLockViolation);
  DosClose(reader);
}

}  // namespace
}  // namespace korvel::platform
