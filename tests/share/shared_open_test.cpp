// Opening the board's shared files: SHARE detection, the mode bytes, the retrying attempts
// against a second process that holds the file, and the one ordinary attempt without SHARE.
#include "share/shared_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "share/file_open_mode.h"
#include "share/io_result.h"
#include "share/region_lock.h"
#include "share_fixture.h"
#include "support/host.h"

namespace korvel::share {
namespace {

using test::ChildProcess;
using test::CountedWaits;
using test::HoldFile;
using test::Holds;
using test::ReadFile;
using test::WriteFile;

// Record length given to each record-file open here; several files below hold a whole number of
// such records, for example 5 * 52 = 260 bytes.
constexpr uint16_t kSize = 52;
// Mode byte for a holder that shuts out every other opener, so even a deny-none request is refused
// while it holds the file.
constexpr uint8_t kDenyAll = platform::kAccessReadWrite | platform::kShareDenyReadWrite;

// The four opens, run alike from the tables below.
enum class Op { OpenText, CreateText, OpenFile, CreateFile };

const char* OpName(Op op) {
  switch (op) {
    case Op::OpenText:
      return "OpenSharedText";
    case Op::CreateText:
      return "CreateSharedText";
    case Op::OpenFile:
      return "OpenSharedFile";
    case Op::CreateFile:
      return "CreateSharedFile";
  }
  // Reached only for a value outside the enumeration; it gives the function a result on that path
  // too.
  return "?";
}

// Carries the outcome of one RunOp call together with the file it worked on. An operation uses
// either the text half or the record half, and the other keeps its initial state. The struct
// declares no destructor, so a test whose open succeeds has to call Close itself.
struct Opened {
  bool Result = false;
  TextFile Text{};
  RecordFile Record{};

  bool IsOpen() const { return Text.State != TextState::Closed || Record.IsOpen; }
  // Closes whichever half is open, then reads the I/O result to clear it, so a failure of the
  // close cannot show up as a pending one in the next round of a loop. Such a failure is therefore
  // not reported here.
  void Close() {
    if (Text.State != TextState::Closed) CloseText(Text);
    if (Record.IsOpen) CloseRecordFile(Record);
    IoResult();
  }
};

// Maps an Op to the real call, so that one table or loop can put all four through the same checks.
// The file comes back even when the call fails, which lets the caller check that nothing was left
// open.
Opened RunOp(Op op, std::string_view name, uint16_t access, uint16_t sharing) {
  Opened o;
  switch (op) {
    case Op::OpenText:
      o.Result = OpenSharedText(o.Text, name, access, sharing);
      break;
    case Op::CreateText:
      o.Result = CreateSharedText(o.Text, name, access, sharing);
      break;
    case Op::OpenFile:
      o.Result = OpenSharedFile(o.Record, name, kSize, access, sharing);
      break;
    case Op::CreateFile:
      o.Result = CreateSharedFile(o.Record, name, kSize, access, sharing);
      break;
  }
  return o;
}

// The order matters to loops that reuse one file: CreateText runs before OpenFile, so by then a
// file that could be opened has already been cut to nothing.
constexpr std::array<Op, 4> kAllOps = {Op::OpenText, Op::CreateText, Op::OpenFile, Op::CreateFile};

using ShareDetectionTest = test::ShareTest;

TEST_F(ShareDetectionTest, ShareIsLoadedOnlyForStatusFFWithoutAServiceError) {
  struct Case {
    bool Loaded;
    uint8_t Status;
    bool ServiceError;
    bool Installed;
  };
  // The first row meets all three conditions, and each later row breaks exactly one of them:
  // status 00h, status 01h, not loaded, service error. A row that fails thus points at a single
  // condition.
  for (const Case& c : {Case{true, 0xFF, false, true}, Case{true, 0x00, false, false},
                        Case{true, 0x01, false, false}, Case{false, 0xFF, false, false},
                        Case{true, 0xFF, true, false}}) {
    // The status is widened to int because a uint8_t would be streamed as a raw character.
    SCOPED_TRACE(testing::Message() << c.Loaded << " " << int{c.Status} << " " << c.ServiceError);
    Fake().ShareLoaded = c.Loaded;
    Fake().ShareStatus = c.Status;
    Fake().ShareServiceError = c.ServiceError;
    EXPECT_EQ(ShareInstalled(), c.Installed);
  }
}

TEST_F(ShareDetectionTest, TheHostReportsShareLoaded) {
  // Puts the host's own services in place of the fixture's fake ones, so the answer comes from the
  // platform and not from the fake's SHARE settings.
  platform::Services() = platform::HostServices();
  EXPECT_TRUE(ShareInstalled());
}

TEST(ModeByteTest, IsTheLowByteOfAccessOrSharing) {
  struct Case {
    uint16_t Access, Sharing;
    uint8_t Mode;
  };
  // The last row shows the cut to a byte: 2 | 0x140 is 0x142, whose low byte is 0x42. The others
  // are plain unions, such as 1 | 16 = 17.
  for (const Case& c : {Case{0, 64, 64}, Case{2, 64, 66}, Case{1, 64, 65}, Case{1, 16, 17},
                        Case{0, 0, 0}, Case{2, 0x140, 0x42}}) {
    EXPECT_EQ(ModeByte(c.Access, c.Sharing), c.Mode) << c.Access << " | " << c.Sharing;
  }
}

using SharedOpenTest = test::ShareTest;

TEST_F(SharedOpenTest, AFailureThatIsNotBusyEndsAtOnceWithoutAWait) {
  struct Case {
    Op Operation;
    const char* Name;
  };
  // The creates appear only with a missing directory, since a missing file alone is no failure for
  // them: they would make it.
  for (const Case& c : {Case{Op::OpenText, "MISSING.TXT"}, Case{Op::OpenFile, "MISSING.DAT"},
                        Case{Op::OpenText, "NODIR\\X.TXT"}, Case{Op::CreateText, "NODIR\\X.TXT"},
                        Case{Op::OpenFile, "NODIR\\X.DAT"}, Case{Op::CreateFile, "NODIR\\X.DAT"}}) {
    SCOPED_TRACE(testing::Message() << OpName(c.Operation) << " " << c.Name);
    Fake().Delays.clear();
    // Set back before each case, so the 64 checked below (access 0 | sharing 64) must come from
    // this very open and not from the round before.
    FileOpenMode() = 2;
    Opened o = RunOp(c.Operation, c.Name, 0, 64);
    EXPECT_FALSE(o.Result);
    EXPECT_FALSE(o.IsOpen());
    EXPECT_TRUE(Fake().Delays.empty());
    EXPECT_FALSE(IoPending());
    EXPECT_EQ(FileOpenMode(), 64);  // set by the SHARE-loaded path and left so
  }
}

TEST_F(SharedOpenTest, ABusyFileIsTried60TimesOneSecondApart) {
  WriteFile(At("BUSY.DAT"), "held by another node");
  ChildProcess holder(HoldFile("BUSY.DAT", kDenyAll));
  // The holder signals only after its open succeeded. Without this wait the first attempt could
  // run before the file is held and simply succeed.
  ASSERT_TRUE(Holds(holder));
  for (Op op : kAllOps) {
    SCOPED_TRACE(OpName(op));
    // The fake services live as long as the test, so their counters are cleared for each
    // operation; the clock runs on and is compared with its value at the start.
    Fake().Delays.clear();
    Fake().OpenWaits = 0;
    const uint64_t started = Fake().NowMs;
    // The request itself denies nothing (2 | 64 = 66); it is the holder's deny-all mode that
    // refuses it.
    Opened o = RunOp(op, "BUSY.DAT", 2, 64);
    EXPECT_FALSE(o.Result);
    EXPECT_FALSE(o.IsOpen());
    // The waits between the attempts are on the file; the last is a plain second.
    EXPECT_EQ(Fake().Delays, std::vector<uint32_t>(60, 1000));
    EXPECT_EQ(Fake().OpenWaits, 59);
    // 59 waits on the file and the final plain one, of 1000 ms each, make 60000 ms of fake time;
    // none of it is slept.
    EXPECT_EQ(Fake().NowMs - started, 60000u);
    EXPECT_FALSE(IoPending());
  }
  // The creates never cut the file under its holder (read once it has let go: a holder that
  // denies reading keeps every reader out where the host enforces it).
  holder.Release();
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(ReadFile(At("BUSY.DAT")), "held by another node");
}

TEST_F(SharedOpenTest, AFileReleasedAfterSomeSecondsOpensOnALaterAttempt) {
  WriteFile(At("CALLERS.LOG"), "caller\r\n");
  ChildProcess holder(HoldFile("CALLERS.LOG", kDenyAll, 5000));
  ASSERT_TRUE(Holds(holder));
  // The holder lets go after five seconds of real time, so these waits must really sleep. With
  // waits that are only counted, the whole series could be over before the file is free.
  CountedWaits waits(true);
  TextFile f;
  ASSERT_TRUE(OpenSharedText(f, "CALLERS.LOG", 0, 64));
  EXPECT_GE(waits.Count(), 1);  // at least one refused attempt, then success
  // Only bounds are checked, because the exact number depends on how the two processes are
  // scheduled.
  EXPECT_LT(waits.Count(), 60);
  EXPECT_FALSE(IoPending());
  EXPECT_EQ(ReadLine(f, 80), "caller");
  CloseText(f);
}

// The host's permissions refuse it for good: the series ends at the first attempt, with no
// wait, since no other node's release can change that.
TEST_F(SharedOpenTest, AReadOnlyFileIsRefusedAtOnce) {
  struct Case {
    Op Operation;
    uint16_t Access;
  };
  // OpenSharedText is not among the cases: it opens for reading, which the permissions set below
  // still allow.
  for (const Case& c : {Case{Op::CreateText, 1}, Case{Op::OpenFile, 2}, Case{Op::CreateFile, 1}}) {
    SCOPED_TRACE(OpName(c.Operation));
    WriteFile(At("RDONLY.DAT"), "read only");
    std::filesystem::permissions(At("RDONLY.DAT"), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
    Fake().Delays.clear();
    Opened o = RunOp(c.Operation, "RDONLY.DAT", c.Access, 64);
    EXPECT_FALSE(o.Result);
    EXPECT_TRUE(Fake().Delays.empty());
    EXPECT_FALSE(IoPending());
    EXPECT_EQ(ReadFile(At("RDONLY.DAT")), "read only");
    // Gives the owner's write bit back so that WriteFile can rewrite the file in the next round;
    // the add option keeps the read bits.
    std::filesystem::permissions(At("RDONLY.DAT"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
}

TEST_F(SharedOpenTest, AnEarlierPendingFailureIsNotTakenForTheOpensOwn) {
  WriteFile(At("NODE.DAT"), std::string(256, '\0'));
  for (Op op : kAllOps) {
    SCOPED_TRACE(OpName(op));
    // Leaves a failure pending before each open. An open that took this code for its own would
    // report false or start waiting, though the file is free.
    SetIoResult(5);
    Opened o = RunOp(op, "NODE.DAT", 2, 64);
    EXPECT_TRUE(o.Result);
    EXPECT_TRUE(Fake().Delays.empty());
    EXPECT_FALSE(IoPending());
    o.Close();
  }
}

TEST_F(SharedOpenTest, TextFilesAreBoundToTheSharedDriver) {
  WriteFile(At("DOORS.MNU"), "header\r\n");
  TextFile f;
  ASSERT_TRUE(OpenSharedText(f, "DOORS.MNU", 0, 64));
  // The driver follows from SHARE being loaded, as it is here; without it the same calls give the
  // ordinary driver, which NoShareTest checks.
  EXPECT_EQ(f.Driver, TextDriver::Shared);
  EXPECT_EQ(f.State, TextState::Input);
  EXPECT_EQ(ReadLine(f, 80), "header");
  CloseText(f);

  ASSERT_TRUE(CreateSharedText(f, "BULL.BBS", 1, 16));
  EXPECT_EQ(f.Driver, TextDriver::Shared);
  EXPECT_EQ(f.State, TextState::Output);
  EXPECT_EQ(FileOpenMode(), 17);
  CloseText(f);
  EXPECT_EQ(IoResult(), 0);
}

TEST_F(SharedOpenTest, CreateSharedFileCutsClosesAndReopensWithTheModeByte) {
  WriteFile(At("KORVEL.DAT"), std::string(5 * kSize, 'k'));
  RecordFile f;
  ASSERT_TRUE(CreateSharedFile(f, "KORVEL.DAT", kSize, 1, 64));
  EXPECT_TRUE(f.IsOpen);
  EXPECT_EQ(FileOpenMode(), 65);
  // Checked before anything is written, so the zero shows that the create cut the 260 bytes.
  EXPECT_EQ(SizeOf(At("KORVEL.DAT")), 0u);
  // Reopened write-only, deny none: writes go through, reads are refused.
  EXPECT_TRUE(WriteRecord(f, std::vector<uint8_t>(kSize, 'n').data()));
  // Goes back to the record just written, so that the read below fails because of the access mode
  // and not because it is at the end of the file.
  SeekRecord(f, 0);
  std::vector<uint8_t> got(kSize);
  EXPECT_FALSE(ReadRecord(f, got.data()));
  // 5 is the DOS code for access denied. Reading it also clears it, so the 0 expected after the
  // close speaks for the steps that follow.
  EXPECT_EQ(IoResult(), 5);
  // Deny none: another node may open the file meanwhile.
  platform::DosHandle other = platform::kNoHandle;
  // 66 is read and write with deny none (2 | 64), opened as a sharing participant while f is still
  // open.
  EXPECT_EQ(platform::DosOpen("KORVEL.DAT", 66, true, other), 0);
  platform::DosClose(other);
  CloseRecordFile(f);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(ReadFile(At("KORVEL.DAT")), std::string(kSize, 'n'));
}

TEST_F(SharedOpenTest, OpenSharedFileOpensAtRecordZeroWithTheModeByte) {
  WriteFile(At("NODE.DAT"), std::string(256, 'a') + std::string(256, 'b'));
  RecordFile f;
  ASSERT_TRUE(OpenSharedFile(f, "NODE.DAT", 256, 2, 64));
  EXPECT_EQ(FileOpenMode(), 66);
  EXPECT_EQ(f.RecordSize, 256);
  // 512 bytes in records of 256 make 2; the read below must give the first of them, the one filled
  // with 'a'.
  EXPECT_EQ(RecordCount(f), 2u);
  std::vector<uint8_t> got(256);
  EXPECT_TRUE(ReadRecord(f, got.data()));
  EXPECT_EQ(got, std::vector<uint8_t>(256, 'a'));
  CloseRecordFile(f);
}

// Another node writing the bulletin BULL.BBS: three lines of 100 characters, whose 306 bytes
// it writes to the file; signals '!', and once released closes it and signals 'c'.
KORVEL_CHILD_BODY(WriteThreeBulletinLines) {
  const std::string line(100, 'b');
  TextFile f;
  if (!CreateSharedText(f, "BULL.BBS", 1, 16) || LockTextFile(f) != 0) return 1;
  // Each line takes 100 characters and a two-byte line end, so 3 * 102 = 306 bytes.
  for (int i = 0; i < 3; ++i) WriteLine(f, line);
  // The flush has to come before the signal: the parent measures the file from outside, and lines
  // still in this process's buffer would not count.
  FlushText(f);
  if (IoResult() != 0) return 2;
  self.Signal('!');
  self.WaitForRelease();
  UnlockTextFile(f);
  CloseText(f);
  self.Signal('c');
  // The exit code carries any failure of the unlock or the close, and the parent expects 0.
  return static_cast<int>(IoResult());
}

// A bulletin being written by another node is waited for and never cut under it; once that
// node has closed it, the create cuts it and goes on.
TEST_F(SharedOpenTest, ABulletinIsNotCutWhileAnotherNodeWritesIt) {
  ChildProcess writer(test::ChildBodyCall{"WriteThreeBulletinLines", {}});
  ASSERT_TRUE(Holds(writer));

  std::vector<uint64_t> sizesWhileWaiting;
  // The callback drives the other node, so no real time is needed and the count is exact. Sizes
  // are taken before the release, so all three show the file as the writer left it.
  CountedWaits waits(false, [&](int wait) {
    sizesWhileWaiting.push_back(SizeOf(At("BULL.BBS")));
    if (wait == 3) {
      writer.Release();
      char tag = 0;
      // Waits for the 'c' that the writer sends after its close. Without it the next attempt could
      // still find the file held, and the count would pass 3.
      writer.WaitForSignal(&tag);
    }
  });
  TextFile f;
  ASSERT_TRUE(CreateSharedText(f, "BULL.BBS", 1, 16));
  EXPECT_EQ(waits.Count(), 3);
  EXPECT_EQ(sizesWhileWaiting, (std::vector<uint64_t>{306, 306, 306}));
  EXPECT_EQ(writer.Wait(), 0);
  // The size is taken while f is open and before any line is written, so it shows the cut made by
  // the successful create.
  EXPECT_EQ(SizeOf(At("BULL.BBS")), 0u);
  WriteLine(f, "mine");
  CloseText(f);
  EXPECT_EQ(ReadFile(At("BULL.BBS")), "mine\r\n");
}

// A new file that comes out read-only (as under a umask that takes every write bit) is
// created, but its reopen for writing is refused by the host's permissions: false at the
// first reopen, with no wait, and the empty file stays on disk.
TEST_F(SharedOpenTest, AReopenRefusedThroughoutLeavesTheEmptyFileBehind) {
  KORVEL_LINUX_HOST_ONLY("a umask makes a new file read-only");
  for (bool createNew : {false, true}) {
    SCOPED_TRACE(createNew ? "CreateNewSharedFile" : "CreateSharedFile");
    // Clears away the file of the round before. CreateNewSharedFile would otherwise answer Exists,
    // which the comparison below counts as success.
    std::filesystem::remove(At("KORVEL.DAT"));
    Fake().Delays.clear();
    // 0222 takes the write bits of owner, group and others from any file made from here on. The
    // mask belongs to the whole process, so it is put back right after the call, before any check.
    const mode_t saved = umask(0222);
    RecordFile f;
    const bool result =
        createNew ? CreateNewSharedFile(f, "KORVEL.DAT", kSize, 1, 64) != CreateNewOutcome::Failed
                  : CreateSharedFile(f, "KORVEL.DAT", kSize, 1, 64);
    umask(saved);
    EXPECT_FALSE(result);
    EXPECT_FALSE(f.IsOpen);
    EXPECT_TRUE(Fake().Delays.empty());
    EXPECT_FALSE(IoPending());
    ASSERT_TRUE(std::filesystem::exists(At("KORVEL.DAT")));
    EXPECT_EQ(SizeOf(At("KORVEL.DAT")), 0u);
    chmod(At("KORVEL.DAT").c_str(), 0644);
  }
}

using CreateNewTest = test::ShareTest;

TEST_F(CreateNewTest, AnExistingFileIsLeftAloneAtOnce) {
  // Both rounds must agree: leaving an existing file alone does not depend on SHARE.
  for (bool share : {true, false}) {
    SCOPED_TRACE(share ? "SHARE loaded" : "no SHARE");
    Fake().ShareLoaded = share;
    WriteFile(At("KORVEL.DAT"), "another node's record");
    RecordFile f;
    EXPECT_EQ(CreateNewSharedFile(f, "KORVEL.DAT", kSize, 1, 64), CreateNewOutcome::Exists);
    EXPECT_FALSE(f.IsOpen);
    EXPECT_TRUE(Fake().Delays.empty());
    EXPECT_FALSE(IoPending());
    EXPECT_EQ(ReadFile(At("KORVEL.DAT")), "another node's record");
  }
}

TEST_F(CreateNewTest, ANewFileIsCreatedAndReopenedWithTheModeByte) {
  RecordFile f;
  ASSERT_EQ(CreateNewSharedFile(f, "KORVEL.DAT", kSize, 1, 64), CreateNewOutcome::Created);
  EXPECT_TRUE(f.IsOpen);
  EXPECT_EQ(FileOpenMode(), 65);
  EXPECT_FALSE(IoPending());
  EXPECT_TRUE(WriteRecord(f, std::vector<uint8_t>(kSize, 'n').data()));
  SeekRecord(f, 0);
  std::vector<uint8_t> got(kSize);
  // The record is there and the position is back at 0, so only the access mode can refuse this
  // read.
  EXPECT_FALSE(ReadRecord(f, got.data()));  // write only
  // Clears the code left by the refused read.
  IoResult();
  CloseRecordFile(f);
  EXPECT_EQ(SizeOf(At("KORVEL.DAT")), kSize);
}

TEST_F(CreateNewTest, WithoutShareTheFileStaysOpenAsCreated) {
  Fake().ShareLoaded = false;
  FileOpenMode() = 2;
  RecordFile f;
  ASSERT_EQ(CreateNewSharedFile(f, "KORVEL.DAT", kSize, 1, 64), CreateNewOutcome::Created);
  // With SHARE loaded the same call leaves 65 here (1 | 64).
  EXPECT_EQ(FileOpenMode(), 2);
  // Read and write, as the create left it.
  EXPECT_TRUE(WriteRecord(f, std::vector<uint8_t>(kSize, 'n').data()));
  SeekRecord(f, 0);
  std::vector<uint8_t> got(kSize);
  EXPECT_TRUE(ReadRecord(f, got.data()));
  CloseRecordFile(f);
}

TEST_F(CreateNewTest, AnyOtherFailureIsFailedAtOnce) {
  for (bool share : {true, false}) {
    SCOPED_TRACE(share ? "SHARE loaded" : "no SHARE");
    Fake().ShareLoaded = share;
    RecordFile f;
    // A missing directory is neither an existing file nor a busy one, so the outcome must be
    // Failed and not Exists.
    EXPECT_EQ(CreateNewSharedFile(f, "NODIR\\KORVEL.DAT", kSize, 1, 64), CreateNewOutcome::Failed);
    EXPECT_FALSE(f.IsOpen);
    EXPECT_TRUE(Fake().Delays.empty());
    EXPECT_FALSE(IoPending());
  }
}

// Without SHARE every open is one ordinary attempt that takes no part in sharing, and the
// program-wide open-mode byte is left as it was.
class NoShareTest : public test::ShareTest, public ::testing::WithParamInterface<int> {
 protected:
  // Runs after the base fixture has set up the fake services, and before the test body. Each
  // parameter value breaks one of the conditions that ShareInstalled needs, so every test of this
  // suite runs for each way SHARE can be absent.
  NoShareTest() {
    switch (GetParam()) {
      case 0:
        Fake().ShareLoaded = false;
        break;
      case 1:
        Fake().ShareStatus = 0x01;
        break;
      case 2:
        Fake().ShareServiceError = true;
        break;  // status FFh all the same
    }
  }
};

// The names are indexed by the parameter, so their order must match the switch in the NoShareTest
// constructor, and a value added to the suite needs a name here as well.
std::string NotLoadedName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"NotInstalled", "StatusNotFF", "ServiceError"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(NotLoaded, NoShareTest, ::testing::Values(0, 1, 2), NotLoadedName);

TEST_P(NoShareTest, AFailedOpenIsOneAttemptWithoutAWait) {
  for (Op op : kAllOps) {
    SCOPED_TRACE(OpName(op));
    // 17 is neither the fixture's 2 nor the 66 that this request would set, so a stray write to
    // the byte would show.
    FileOpenMode() = 17;
    // The opens fail on a missing file, but the creates need a missing directory, since they would
    // make the file.
    Opened o =
        RunOp(op, op == Op::OpenText || op == Op::OpenFile ? "MISSING.DAT" : "NODIR\\X.DAT", 2, 64);
    EXPECT_FALSE(o.Result);
    EXPECT_FALSE(o.IsOpen());
    EXPECT_TRUE(Fake().Delays.empty());
    EXPECT_FALSE(IoPending());
    EXPECT_EQ(FileOpenMode(), 17);
  }
}

TEST_P(NoShareTest, AFileAnotherProcessHoldsOpensAtOnce) {
  KORVEL_LINUX_HOST_ONLY("an open may take no part in sharing (on Windows every open does)");
  WriteFile(At("HELD.DAT"), std::string(kSize, 'h'));
  ChildProcess holder(HoldFile("HELD.DAT", kDenyAll));
  ASSERT_TRUE(Holds(holder));
  // Only the two opens are run, as a create would cut the file that the checks read.
  for (Op op : {Op::OpenText, Op::OpenFile}) {
    SCOPED_TRACE(OpName(op));
    Opened o = RunOp(op, "HELD.DAT", 0, 64);
    EXPECT_TRUE(o.Result);
    EXPECT_TRUE(Fake().Delays.empty());
    EXPECT_EQ(FileOpenMode(), 2);
    if (op == Op::OpenText) {
      EXPECT_EQ(o.Text.Driver, TextDriver::Ordinary);
      // The file has no line end, so the line is ended by the end of the file and holds all 52
      // characters.
      EXPECT_EQ(ReadLine(o.Text, 80), std::string(kSize, 'h'));
    }
    o.Close();
  }
}

TEST_P(NoShareTest, CreateSharedFileLeavesTheFileOpenForReadingAndWriting) {
  WriteFile(At("KORVEL.DAT"), std::string(3 * kSize, 'k'));
  RecordFile f;
  // Asks for write only (access 1), yet the read below succeeds: without SHARE the file stays open
  // as the create left it, with no reopen under a mode byte.
  ASSERT_TRUE(CreateSharedFile(f, "KORVEL.DAT", kSize, 1, 64));
  EXPECT_EQ(FileOpenMode(), 2);
  EXPECT_EQ(RecordCount(f), 0u);
  EXPECT_TRUE(WriteRecord(f, std::vector<uint8_t>(kSize, 'n').data()));
  SeekRecord(f, 0);
  std::vector<uint8_t> got(kSize);
  EXPECT_TRUE(ReadRecord(f, got.data()));
  EXPECT_EQ(got, std::vector<uint8_t>(kSize, 'n'));
  CloseRecordFile(f);
  EXPECT_EQ(IoResult(), 0);
}

TEST_P(NoShareTest, CreateSharedTextUsesTheOrdinaryDriver) {
  TextFile f;
  ASSERT_TRUE(CreateSharedText(f, "BULL.BBS", 1, 16));
  EXPECT_EQ(f.Driver, TextDriver::Ordinary);
  // Still the fixture's 2; with SHARE loaded the same create sets 17.
  EXPECT_EQ(FileOpenMode(), 2);
  WriteLine(f, "x");
  CloseText(f);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(ReadFile(At("BULL.BBS")), "x\r\n");
}

}  // namespace
}  // namespace korvel::share
