// The check's look at files held by a real second process, under the fake clock: a hold let
// go within the retest is a note, a hold that stays is an error; the holder's own name is
// printed escaped; a FIFO with a writer waiting is never opened; the guard byte held is
// found; a report that cannot be written says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "check/check_files.h"
#include "check/check_report.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/sharing_claims.h"
#include "support/child_process.h"
#include "support/fake_services.h"
#include "support/scratch_dir.h"

namespace korvel::check {
namespace {

using platform::DosHandle;
using test::ChildProcess;

constexpr uint8_t kReadWriteDenyNone = platform::kAccessReadWrite | platform::kShareDenyNone;
// A name a process may give itself: ESC [ 2 J clears a terminal's screen, 0x9B is a C1 CSI.
const std::string kHostileName =
    "\x1b[2J\x9b"
    "1mNODE";

bool HasRawControl(const std::string& line) {
  for (unsigned char c : line)
    if ((c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F)) return true;
  return false;
}

// A second process that names itself kHostileName, holds the record lock of record 5 of
// KORVEL.DAT, and lets it go when released.
std::unique_ptr<ChildProcess> HoldRecord() {
  auto child = std::make_unique<ChildProcess>([](ChildProcess& c) {
    prctl(PR_SET_NAME, kHostileName.c_str(), 0, 0, 0);
    DosHandle h;
    if (platform::DosOpen("KORVEL.DAT", kReadWriteDenyNone, true, h) != platform::kDosOk) return 1;
    if (platform::DosLockRegion(h, 5, 52) != platform::kDosOk) return 2;
    c.Signal();
    c.WaitForRelease();
    platform::DosUnlockRegion(h, 5, 52);
    c.Signal();
    c.WaitForRelease();
    return 0;
  });
  return child;
}

// However long another process holds the region, a run waits for it: a warning that names the
// holder, how long the check saw it held and the run's minute, never a run that fails.
TEST(CheckFilesTest, ARegionHeldIsAWarningWithHowLongItWasSeenHeld) {
  const struct {
    const char* What;
    int ReleaseAtTimeRead;  // -1: never
    const char* SeenFor;
  } cases[] = {
      {"let go at once", 1, "and then let go"},
      {"let go after half a second", 10, "and then let go"},
      {"held on", -1, "seen held for all of the check's 1.00 s watch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    test::ScratchDir dir;
    test::WriteFile(dir.At("KORVEL.DAT"), std::string(520, 'x'));
    test::FakeServices fake;
    auto child = HoldRecord();
    ASSERT_TRUE(child->WaitForSignal());
    int reads = 0;
    fake.State().OnTimeRead = [&](test::FakeServicesState&) {
      if (++reads != c.ReleaseAtTimeRead) return;
      child->Release();
      ASSERT_TRUE(child->WaitForSignal());
    };
    DosHandle h = platform::kNoHandle;
    ASSERT_EQ(OpenForCheck("KORVEL.DAT", h), platform::kDosOk);
    CheckReport report;
    CheckRegion(report, "KORVEL.DAT", h, 0, 52, true, "shows \"ERROR\"");
    EXPECT_FALSE(report.Stopped);
    EXPECT_EQ(report.Warnings, 1u);
    platform::DosClose(h);
    ASSERT_EQ(report.Lines.size(), 1u);
    const std::string& line = report.Lines[0];
    EXPECT_EQ(line.rfind("warning KORVEL.DAT: busy: process ", 0), 0u) << line;
    EXPECT_NE(line.find(c.SeenFor), std::string::npos) << line;
    EXPECT_NE(line.find("a run waits up to a minute for it to be let go, and only if it is still "
                        "held then shows \"ERROR\""),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("\\x1B[2J\\x9B1mNODE"), std::string::npos) << line;
    EXPECT_FALSE(HasRawControl(line)) << line;
    // The retest waits on the fake clock only, 50 ms at a time, a second in all at most.
    uint32_t waited = 0;
    for (uint32_t ms : fake.State().Delays) {
      EXPECT_EQ(ms, 50u);
      waited += ms;
    }
    EXPECT_LE(waited, 1000u);
    if (c.ReleaseAtTimeRead < 0) {
      EXPECT_EQ(waited, 1000u);
    }
    child->Kill();
    child->Wait();
  }
}

// A link to nothing where a run creates a file (a bulletin, KORVEL.DAT) is followed only when
// its owner is this user or root: another user's is refused, as the run's own create refuses
// it; a run that only opens the name is not concerned.
TEST(CheckFilesTest, AnotherUsersLinkToNothingIsRefusedWhereARunCreates) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user takes root";
  const struct {
    const char* What;
    uid_t Owner;
    RunUse Use;
    bool Refused;
  } cases[] = {
      {"root's own, for a create", 0, RunUse::CreateOrCut, false},
      {"another user's, for a create", 65534, RunUse::CreateOrCut, true},
      {"another user's, for the door data file", 65534, RunUse::ReadWriteOrCreate, true},
      {"another user's, for an open", 65534, RunUse::ReadWrite, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    test::ScratchDir dir;
    ASSERT_EQ(symlink("GONE", dir.At("DOORS.BBS").c_str()), 0);
    ASSERT_EQ(lchown(dir.At("DOORS.BBS").c_str(), c.Owner, c.Owner), 0);
    CheckReport report;
    CheckEntry(report, "DOORS.BBS", "DOORS.BBS", c.Use);
    bool refused = false;
    for (const std::string& line : report.Lines)
      refused = refused ||
                (line.rfind("error DOORS.BBS: the link belongs to user ", 0) == 0 &&
                 line.find("a run refuses to create the file through it") != std::string::npos);
    EXPECT_EQ(refused, c.Refused) << testing::PrintToString(report.Lines);
  }
}

TEST(CheckFilesTest, TheGuardByteHeldRefusesAWritableOpenOnly) {
  test::ScratchDir dir;
  test::WriteFile(dir.At("KORVEL.DAT"), std::string(52, 'x'));
  test::FakeServices fake;
  ChildProcess child([](ChildProcess& c) {
    const int fd = open("KORVEL.DAT", O_RDWR);
    struct flock guard {};
    guard.l_type = F_WRLCK;
    guard.l_whence = SEEK_SET;
    guard.l_start = static_cast<off_t>(platform::kSharingGuardByte);
    guard.l_len = 1;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &guard) != 0) return 1;
    c.Signal();
    c.WaitForRelease();
    return 0;
  });
  ASSERT_TRUE(child.WaitForSignal());
  CheckReport report;
  CheckSharing(report, "KORVEL.DAT", "KORVEL.DAT", kReadWriteDenyNone, false, "shows");
  CheckSharing(report, "DOORS.BBS", "KORVEL.DAT", 0, true, "shows");
  CheckSharing(report, "CALLERS.LOG", "KORVEL.DAT",
               platform::kAccessRead | platform::kShareDenyNone, false, "ends");
  ASSERT_EQ(report.Lines.size(), 2u);
  EXPECT_EQ(report.Warnings, 2u);
  EXPECT_FALSE(report.Stopped);
  EXPECT_NE(report.Lines[0].find("the sharing claims' guard byte"), std::string::npos)
      << report.Lines[0];
  child.Release();
  EXPECT_EQ(child.Wait(), 0);
}

TEST(CheckFilesTest, AFifoWithAWriterWaitingIsNeverOpened) {
  test::ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.At("NODE.DAT").c_str(), 0644), 0);
  ChildProcess writer([&](ChildProcess& c) {
    signal(SIGPIPE, SIG_IGN);
    c.Signal();
    const int fd = open(dir.At("NODE.DAT").c_str(), O_WRONLY);  // waits for a reader
    if (fd < 0) return 1;
    // A reader that opened and closed again leaves this write nobody to go to.
    return write(fd, "x", 1) == 1 ? 0 : 2;
  });
  ASSERT_TRUE(writer.WaitForSignal());
  CheckReport report;
  const FileState state = CheckEntry(report, "NODE.DAT", "NODE.DAT", RunUse::ReadWrite);
  EXPECT_FALSE(state.Usable);
  const std::size_t lines = report.Lines.size();
  CheckSharing(report, "NODE.DAT", "NODE.DAT", kReadWriteDenyNone, false, "");
  EXPECT_EQ(report.Lines.size(), lines);
  DosHandle h = platform::kNoHandle;
  EXPECT_EQ(OpenForCheck("NODE.DAT", h), platform::kAccessDenied);
  std::string bytes;
  EXPECT_EQ(ReadFileForCheck("NODE.DAT", 0, 256, bytes), platform::kAccessDenied);
  // The writer still waits: this open is the first reader it meets.
  const int fd = open(dir.At("NODE.DAT").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char byte = 0;
  EXPECT_EQ(read(fd, &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  close(fd);
  EXPECT_EQ(writer.Wait(), 0);
}

TEST(CheckFilesTest, AReadForTheCheckGivesTheBytesAndLeavesNoClaim) {
  test::ScratchDir dir;
  std::string content;
  for (int i = 0; i < 100000; ++i) content += static_cast<char>('a' + i % 26);
  test::WriteFile(dir.At("CALLERS.LOG"), content);
  const struct {
    uint64_t Offset;
    std::size_t Max;
  } cases[] = {{0, 200000}, {0, 65536}, {99990, 100}, {32767, 40000}, {100000, 10}};
  for (const auto& c : cases) {
    std::string bytes;
    EXPECT_EQ(ReadFileForCheck("CALLERS.LOG", c.Offset, c.Max, bytes), platform::kDosOk);
    EXPECT_EQ(bytes, content.substr(c.Offset, c.Max)) << c.Offset << "+" << c.Max;
  }
  // A node's open that denies reading and writing goes in after the check's reads; while it
  // holds the file, the check's read is refused, not made past its claim.
  DosHandle h = platform::kNoHandle;
  ASSERT_EQ(platform::DosOpen("CALLERS.LOG",
                              platform::kAccessReadWrite | platform::kShareDenyReadWrite, true, h),
            platform::kDosOk)
      << "the check's reads left a sharing claim behind";
  std::string bytes;
  EXPECT_EQ(ReadFileForCheck("CALLERS.LOG", 0, 10, bytes), platform::kAccessDenied);
  platform::DosClose(h);
}

TEST(CheckFilesTest, ALinkIsShownWithItsTargetAndWhereItLeads) {
  test::ScratchDir dir;
  test::MakeDirs(dir.At("BOARD"));
  test::MakeDirs(dir.At("ELSEWHERE"));
  test::WriteFile(dir.At("BOARD/DATA.DAT"), "x");
  test::WriteFile(dir.At("ELSEWHERE/DATA.DAT"), "x");
  ASSERT_EQ(symlink("DATA.DAT", dir.At("BOARD/IN.DAT").c_str()), 0);
  ASSERT_EQ(symlink("../ELSEWHERE/DATA.DAT", dir.At("BOARD/OUT.DAT").c_str()), 0);
  ASSERT_EQ(symlink("GONE.DAT", dir.At("BOARD/GONE.BBS").c_str()), 0);
  ASSERT_EQ(symlink("GONE.DAT", dir.At("BOARD/FOREIGN.BBS").c_str()), 0);
  const bool root = geteuid() == 0;
  if (root) {
    // Another user's link to a file of root's: a run does not write through it.
    ASSERT_EQ(unlink(dir.At("BOARD/FOREIGN.BBS").c_str()), 0);
    ASSERT_EQ(symlink("DATA.DAT", dir.At("BOARD/FOREIGN.BBS").c_str()), 0);
    ASSERT_EQ(lchown(dir.At("BOARD/FOREIGN.BBS").c_str(), 65534, 65534), 0);
  }
  const struct {
    const char* Name;
    RunUse Use;
    bool Usable;
    const char* Line;  // the start of the link's line
    const char* Holds;
  } cases[] = {
      {"BOARD\\IN.DAT", RunUse::Read, true, "note IN.DAT: a symbolic link to \"DATA.DAT\"",
       "/BOARD/DATA.DAT\")"},
      {"BOARD\\OUT.DAT", RunUse::Read, true, "warning OUT.DAT: a symbolic link to",
       "outside the board's directories"},
      {"BOARD\\GONE.BBS", RunUse::CreateOrCut, false, "warning GONE.BBS: a symbolic link to",
       "which leads nowhere"},
      {"BOARD\\FOREIGN.BBS", RunUse::CreateOrCut, !root,
       root ? "error FOREIGN.BBS: the symbolic link" : "warning FOREIGN.BBS:",
       root ? "belongs to user 65534, its target to user 0" : "leads nowhere"},
  };
  for (const auto& c : cases) {
    CheckReport report;
    report.BoardDirectories = {dir.Path() + "/BOARD"};
    const std::string topic = std::string(c.Name).substr(6);
    const FileState state = CheckEntry(report, topic, c.Name, c.Use);
    EXPECT_EQ(state.Usable, c.Usable) << c.Name;
    bool found = false;
    for (const std::string& line : report.Lines)
      found = found || (line.rfind(c.Line, 0) == 0 && line.find(c.Holds) != std::string::npos);
    EXPECT_TRUE(found) << c.Name << ": " << testing::PrintToString(report.Lines);
  }
}

TEST(CheckFilesTest, AReportThatCannotBeWrittenSaysSo) {
  CheckReport report;
  Add(report, Severity::Ok, "check", std::string(100000, 'x'));
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(WriteReport(report, full));
  std::fclose(full);
  std::FILE* null = std::fopen("/dev/null", "w");
  ASSERT_NE(null, nullptr);
  EXPECT_TRUE(WriteReport(report, null));
  std::fclose(null);
}

}  // namespace
}  // namespace korvel::check
