// The bulletin pass beside another process on Windows: every open there takes part in sharing,
// so a bulletin that another process holds open in any mode cannot be created (the create asks
// for a share mode of 0) and is left as it was.
#include <gtest/gtest.h>

#include <string>

#include "bulletin/bulletin_fixture.h"
#include "platform/dos_files.h"
#include "support/child_process.h"

namespace korvel::bulletin {
namespace {

using namespace expect;

// Opens the file (arg: its name) for reading, deny none, signals and holds it until released.
KORVEL_CHILD_BODY(HoldBulletinOpen) {
  platform::DosHandle h = platform::kNoHandle;
  if (platform::DosOpen(args[0], platform::kAccessRead | platform::kShareDenyNone, true, h) != 0)
    return 1;
  self.Signal();
  self.WaitForRelease();
  return 0;
}

TEST_F(BulletinPassTest, ABulletinAnotherProcessHoldsOpenIsNotCut) {
  const FailureCase cases[] = {
      {"DISPLAY\\HELDA", "DISPLAY/HELDA.BBS", "ERROR: Unable to create ASCII Bulletin!"},
      {"DISPLAY\\HELDB", "DISPLAY/HELDB.ANS", "ERROR: Unable to create ANSI Bulletin!"}};
  WriteData({AgedRecord("Door", 0)});
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.What);
    platform::ConsoleResetForTest();
    fake_.State().Delays.clear();
    const std::string path = dir_.At(c.What);
    test::WriteFile(path, "old bulletin");
    test::ChildProcess holder(test::ChildBodyCall{"HoldBulletinOpen", {path}});
    ASSERT_TRUE(holder.WaitForSignal());
    EXPECT_EQ(Run(c.Base), 1);
    EXPECT_TRUE(ScreenShows(c.Message));
    ExpectSixtyOneSecondRetries(fake_.State().Delays);
    holder.Release();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(test::ReadFile(path), "old bulletin");
  }
}

}  // namespace
}  // namespace korvel::bulletin
