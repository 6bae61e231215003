// The bulletin pass beside other processes, as the Linux host lets them stand: a file size
// limit (which the host treats like a full disk), and a process that holds a bulletin open
// without taking part in sharing and locks it whole.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "bulletin/bulletin_fixture.h"
#include "platform/dos_files.h"
#include "platform/process_setup.h"
#include "share/region_lock.h"
#include "support/child_process.h"

namespace korvel::bulletin {
namespace {

using namespace expect;

// Opens the file (arg: its name) plainly, locks it whole, signals and holds it until released.
KORVEL_CHILD_BODY(LockWholeFileOpenedPlainly) {
  platform::DosHandle h = platform::kNoHandle;
  if (platform::DosOpen(args[0], platform::kAccessReadWrite, false, h) != 0) return 1;
  if (platform::DosLockRegion(h, 0, share::WholeFileLockLength) != 0) return 2;
  self.Signal();
  self.WaitForRelease();
  return 0;
}

// A bulletin that the disk cannot take (here a file size limit, which the host treats like a
// full disk) ends the run with a message instead of leaving callers a bulletin cut short
// after a run that said nothing. A limit that only the ANSI bulletin (the longer) reaches
// leaves the ASCII bulletin whole. Run in a child, where the limit does no harm.
TEST_F(BulletinPassTest, BulletinThatDoesNotFitOnTheDisk) {
  WriteData({AgedRecord("Door", 0)});
  // The whole ASCII bulletin of this board, and less than the ANSI one.
  ASSERT_EQ(Run("DISPLAY\\SIZES"), std::nullopt);
  const std::size_t asciiSize = test::ReadFile(dir_.At("DISPLAY/SIZES.BBS")).size();
  ASSERT_LT(asciiSize + 128, test::ReadFile(dir_.At("DISPLAY/SIZES.ANS")).size());
  struct Case {
    const char* Base;
    rlim_t Limit;
    const char* Message;
  } cases[] = {{"DISPLAY\\BOTH", 300, nullptr},
               {"DISPLAY\\ANSI", asciiSize + 64, "ERROR: Unable to write ANSI Bulletin!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Base);
    test::ChildProcess node([&](test::ChildProcess&) {
      platform::ProcessSetUp();
      struct rlimit limit {
        c.Limit, c.Limit
      };
      setrlimit(RLIMIT_FSIZE, &limit);
      std::optional<int> code = Run(c.Base);
      if (code != 1) return 10;
      if (c.Message != nullptr) return ScreenShows(c.Message) ? 0 : 11;
      return ScreenShows("ERROR: Unable to write ASCII Bulletin!") ||
                     ScreenShows("ERROR: Unable to write ANSI Bulletin!")
                 ? 0
                 : 12;
    });
    EXPECT_EQ(node.Wait(), 0);
  }
  const std::string base = dir_.At("DISPLAY/ANSI");
  EXPECT_EQ(test::ReadFile(base + ".BBS"), test::ReadFile(dir_.At("DISPLAY/SIZES.BBS")))
      << "the ASCII bulletin is written whole";
}

// Another process holds the whole-file lock of a bulletin.
TEST_F(BulletinPassTest, BulletinThatCannotBeLocked) {
  const FailureCase cases[] = {
      {"DISPLAY\\LOCKA", "DISPLAY/LOCKA.BBS", "ERROR: Unable to lock ASCII Bulletin!"},
      {"DISPLAY\\LOCKB", "DISPLAY/LOCKB.ANS", "ERROR: Unable to lock ANSI Bulletin!"}};
  WriteData({AgedRecord("Door", 0)});
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.What);
    platform::ConsoleResetForTest();
    fake_.State().Delays.clear();
    const std::string path = dir_.At(c.What);
    test::WriteFile(path, "old bulletin");
    test::ChildProcess holder(test::ChildBodyCall{"LockWholeFileOpenedPlainly", {path}});
    ASSERT_TRUE(holder.WaitForSignal());
    EXPECT_EQ(Run(c.Base), 1);
    EXPECT_TRUE(ScreenShows(c.Message));
    ExpectSixtyOneSecondRetries(fake_.State().Delays);
    holder.Release();
    EXPECT_EQ(holder.Wait(), 0);
  }
}

}  // namespace
}  // namespace korvel::bulletin
