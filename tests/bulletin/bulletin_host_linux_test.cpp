// The bulletin pass beside other processes, as the Linux host lets them stand: a file size
// limit (which the host treats like a full disk), a process that holds a bulletin open
// without taking part in sharing and locks it whole, and the bulletin's lock as another
// process sees it while the pass writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// Whether another open of the file that `handle` is open on would be refused a write lock
// over the file's first byte: the bulletin's whole-file lock, seen as another node sees it.
bool LockedWhole(platform::DosHandle handle) {
  const std::string link = "/proc/self/fd/" + std::to_string(handle);
  const int other = open(link.c_str(), O_RDONLY);
  if (other < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 1;
  const bool held = fcntl(other, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(other);
  return held;
}

// Every byte of both bulletins is written while the bulletin is locked whole, the last of the
// text as well: a node's unlock sends the whole bulletin on to a file server, and no other
// node that takes the lock finds it half written. A board of two doors writes each bulletin
// at its flush; one of 1,000 fills the write buffer of each several times before that.
TEST_F(BulletinPassTest, EveryByteOfABulletinIsWrittenUnderItsLock) {
  struct Case {
    uint32_t Doors;
    int FewestWrites;
  };
  for (const Case& c : {Case{2, 2}, Case{1000, 4}}) {
    SCOPED_TRACE(c.Doors);
    std::vector<std::string> records;
    for (uint32_t i = 0; i < c.Doors; ++i) records.push_back(AgedRecord("Door", 0));
    WriteData(records);
    static int outside = 0;
    static int writes = 0;
    outside = writes = 0;
    platform::DosTransfers saved = platform::Transfers();
    platform::Transfers().Write = [](platform::DosHandle h, const uint8_t* buffer, uint16_t count,
                                     uint16_t& done) {
      ++writes;
      if (!LockedWhole(h)) ++outside;
      return platform::HostTransfers().Write(h, buffer, count, done);
    };
    const std::optional<int> code = Run();
    platform::Transfers() = saved;
    ASSERT_EQ(code, std::nullopt);
    EXPECT_GE(writes, c.FewestWrites);
    EXPECT_EQ(outside, 0) << "writes made after the bulletin's unlock";
  }
}

}  // namespace
}  // namespace korvel::bulletin
