// Opens go through a symbolic link, in any component of the path, only when the link's owner is
// this user or root or owns what it points to; opens that write refuse another user's file of
// several names. The links of other users are made by
// giving them away (lchown), which only root may do: as another user these tests skip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/file_failure.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

constexpr uid_t kMe = 0;  // the tests run as root
constexpr uid_t kOther = 65534;
constexpr uid_t kThird = 65533;
constexpr const char* kTargetBytes = "old data";

// The board's directory holds the link, another directory the file it points to.
class LinkRuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user takes root";
    test::MakeDirs(dir.At("Board"));
    test::MakeDirs(dir.At("Files"));
  }

  std::string Target() const { return dir.At("Files/Target.Dat"); }
  std::string Link() const { return dir.At("Board/KORVEL.DAT"); }

  // A fresh target owned by `targetOwner` (none when `dangling`), and the link to it owned by
  // `linkOwner`, its text `text` (relative to the board's directory, or absolute).
  void Make(uid_t linkOwner, uid_t targetOwner, bool dangling, const std::string& text) {
    unlink(Link().c_str());
    unlink(Target().c_str());
    if (!dangling) {
      WriteFile(Target(), kTargetBytes);
      ASSERT_EQ(chown(Target().c_str(), targetOwner, static_cast<gid_t>(-1)), 0);
    }
    ASSERT_EQ(symlink(text.c_str(), Link().c_str()), 0);
    ASSERT_EQ(lchown(Link().c_str(), linkOwner, static_cast<gid_t>(-1)), 0);
  }

  ScratchDir dir;
};

// Each open that writes, as the program makes it: the record files' opens for reading and
// writing and for writing only, the creates of the record file and the bulletins, with and
// without SHARE.
struct WriteOpen {
  const char* What;
  bool Create;
  uint8_t Mode;  // for an open
  bool Shared;
};

constexpr WriteOpen kWriteOpens[] = {
    {"open for reading and writing", false, kAccessReadWrite | kShareDenyNone, true},
    {"open for writing", false, kAccessWrite | kShareDenyNone, true},
    {"plain open for reading and writing", false, kAccessReadWrite, false},
    {"plain open for writing", false, kAccessWrite, false},
    {"create", true, 0, true},
    {"plain create", true, 0, false},
};

uint16_t OpenKorvelDat(const WriteOpen& op, DosHandle& h) {
  return op.Create ? DosCreate("BOARD\\KORVEL.DAT", op.Shared, h)
                   : DosOpen("BOARD\\KORVEL.DAT", op.Mode, op.Shared, h);
}

TEST_F(LinkRuleTest, AWriteFollowsALinkOnlyWhenItsOwnerIsThisUserOrOwnsTheTarget) {
  const struct {
    const char* What;
    uid_t LinkOwner;
    uid_t TargetOwner;
    const char* Text;
    bool Followed;
  } cases[] = {
      {"another user's link to this user's file", kOther, kMe, "../Files/Target.Dat", false},
      {"another user's link to a third user's file", kOther, kThird, "../Files/Target.Dat", false},
      {"another user's absolute link to this user's file", kOther, kMe, "", false},
      {"this user's link to another user's file", kMe, kOther, "../Files/Target.Dat", true},
      {"this user's link to this user's file", kMe, kMe, "../Files/Target.Dat", true},
      {"another user's link to that user's own file", kOther, kOther, "../Files/Target.Dat", true},
  };
  for (const auto& c : cases) {
    for (const WriteOpen& op : kWriteOpens) {
      SCOPED_TRACE(testing::Message() << c.What << ", " << op.What);
      Make(c.LinkOwner, c.TargetOwner, false, *c.Text ? c.Text : Target());
      DosHandle h = 1234;
      if (c.Followed) {
        ASSERT_EQ(OpenKorvelDat(op, h), kDosOk);
        uint16_t done = 0;
        EXPECT_EQ(DosWrite(h, reinterpret_cast<const uint8_t*>("new"), 3, done), kDosOk);
        EXPECT_EQ(DosClose(h), kDosOk);
        EXPECT_EQ(ReadFile(Target()), op.Create ? "new" : "new data");
      } else {
        EXPECT_EQ(OpenKorvelDat(op, h), kAccessDenied);
        EXPECT_EQ(h, kNoHandle);
        EXPECT_TRUE(LastRefusalIsFinal());
        EXPECT_EQ(LastFileFailure().HostPath, test::FullHostPath("Board/KORVEL.DAT"));
        EXPECT_EQ(LastFileFailure().Reason,
                  "a symbolic link owned by another user to a file it does not own");
        EXPECT_EQ(ReadFile(Target()), kTargetBytes);
      }
    }
  }
}

// A create through a link to nothing would make the file where the link points. Another
// user's such link is refused for good; this user's finds the name taken by no file, as
// every exclusive create does (it never follows a link). Either way nothing is made.
TEST_F(LinkRuleTest, ACreateThroughALinkToNothingMakesNoFile) {
  const struct {
    const char* What;
    uid_t LinkOwner;
    bool New;  // DosCreateNew, else DosCreate
    uint16_t Code;
  } cases[] = {
      {"another user's link, create", kOther, false, kAccessDenied},
      {"another user's link, create new", kOther, true, kAccessDenied},
      {"this user's link, create", kMe, false, kFileNotFound},
      {"this user's link, create new", kMe, true, kFileNotFound},
  };
  for (const auto& c : cases) {
    for (bool shared : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.What << (shared ? ", shared" : ", plain"));
      Make(c.LinkOwner, kMe, true, "../Files/Target.Dat");
      DosHandle h = 1234;
      EXPECT_EQ(c.New ? DosCreateNew("BOARD\\KORVEL.DAT", shared, h)
                      : DosCreate("BOARD\\KORVEL.DAT", shared, h),
                c.Code);
      EXPECT_EQ(h, kNoHandle);
      EXPECT_EQ(LastRefusalIsFinal(), c.Code == kAccessDenied);
      EXPECT_EQ(LastFileFailure().HostPath, test::FullHostPath("Board/KORVEL.DAT"));
      EXPECT_EQ(LastFileFailure().Reason,
                c.Code == kAccessDenied
                    ? "a symbolic link owned by another user to a file that does not exist"
                    : "a symbolic link to a file that does not exist");
      struct stat info;
      EXPECT_NE(stat(Target().c_str(), &info), 0);
    }
  }
}

// An open of an existing file creates nothing, so a link to nothing is only a missing file.
TEST_F(LinkRuleTest, AnOpenThroughALinkToNothingFindsNoFile) {
  for (uid_t owner : {kOther, kMe}) {
    SCOPED_TRACE(owner);
    Make(owner, kMe, true, "../Files/Target.Dat");
    DosHandle h = 1234;
    EXPECT_EQ(DosOpen("BOARD\\KORVEL.DAT", kAccessReadWrite | kShareDenyNone, true, h),
              kFileNotFound);
    EXPECT_FALSE(LastRefusalIsFinal());
    EXPECT_EQ(LastFileFailure().Reason, "No such file or directory");
  }
}

// A read follows a link by the same rule: the caller log planted as another user's link to a
// file of root's is never read by root's run.
TEST_F(LinkRuleTest, AReadFollowsALinkByTheSameRule) {
  for (uid_t linkOwner : {kOther, kMe}) {
    for (uid_t targetOwner : {kMe, kOther, kThird}) {
      for (bool shared : {true, false}) {
        SCOPED_TRACE(testing::Message() << linkOwner << " " << targetOwner << " " << shared);
        Make(linkOwner, targetOwner, false, "../Files/Target.Dat");
        const bool followed = linkOwner == kMe || linkOwner == targetOwner;
        DosHandle h = 1234;
        const uint16_t code = DosOpen("BOARD\\KORVEL.DAT", kAccessRead | kShareDenyNone, shared, h);
        if (!followed) {
          EXPECT_EQ(code, kAccessDenied);
          EXPECT_TRUE(LastRefusalIsFinal());
          continue;
        }
        ASSERT_EQ(code, kDosOk);
        uint8_t buffer[32];
        uint16_t done = 0;
        EXPECT_EQ(DosRead(h, buffer, sizeof buffer, done), kDosOk);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), done), kTargetBytes);
        EXPECT_EQ(DosClose(h), kDosOk);
      }
    }
  }
}

// The rule holds for every component of a path, not only the last: another user's link where
// a directory of the board belongs (the display directory, say) leads nowhere the run may not
// go by itself. Reads, writes and creates alike; a refusal names the link. A link owned by root
// is the machine's own (/lib, /var/run) and is followed.
TEST_F(LinkRuleTest, ALinkInADirectoryOfThePathFollowsTheRule) {
  const struct {
    const char* What;
    uid_t LinkOwner;
    uid_t DirectoryOwner;
    const char* Text;
    bool Followed;
  } cases[] = {
      {"another user's link to this user's directory", kOther, kMe, "../Files", false},
      {"another user's link to a third user's directory", kOther, kThird, "../Files", false},
      {"another user's absolute link", kOther, kMe, "", false},
      {"another user's link to that user's own directory", kOther, kOther, "../Files", true},
      {"this user's link to another user's directory", kMe, kOther, "../Files", true},
  };
  const std::string display = dir.At("Board/DISPLAY");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    unlink(display.c_str());
    unlink(dir.At("Files/DOORS.BBS").c_str());
    unlink(dir.At("Files/DOORS.ANS").c_str());
    WriteFile(dir.At("Files/DOORS.BBS"), kTargetBytes);
    ASSERT_EQ(chown(dir.At("Files").c_str(), c.DirectoryOwner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(symlink(*c.Text ? c.Text : dir.At("Files").c_str(), display.c_str()), 0);
    ASSERT_EQ(lchown(display.c_str(), c.LinkOwner, static_cast<gid_t>(-1)), 0);

    DosHandle h = 1234;
    const uint16_t read = DosOpen("BOARD\\DISPLAY\\DOORS.BBS", kAccessRead, false, h);
    if (read == kDosOk) DosClose(h);
    const uint16_t cut = DosCreate("BOARD\\DISPLAY\\DOORS.BBS", true, h);
    if (cut == kDosOk) DosClose(h);
    const uint16_t made = DosCreate("BOARD\\DISPLAY\\DOORS.ANS", true, h);
    if (made == kDosOk) DosClose(h);
    struct stat info;
    if (c.Followed) {
      EXPECT_EQ(read, kDosOk);
      EXPECT_EQ(cut, kDosOk);
      EXPECT_EQ(made, kDosOk);
      EXPECT_EQ(ReadFile(dir.At("Files/DOORS.BBS")), "");
      EXPECT_EQ(stat(dir.At("Files/DOORS.ANS").c_str(), &info), 0);
    } else {
      for (uint16_t code : {read, cut, made}) EXPECT_EQ(code, kAccessDenied);
      EXPECT_TRUE(LastRefusalIsFinal());
      EXPECT_EQ(LastFileFailure().HostPath, test::FullHostPath("Board/DISPLAY"));
      EXPECT_EQ(LastFileFailure().Reason,
                "a symbolic link owned by another user to a directory it does not own");
      EXPECT_EQ(ReadFile(dir.At("Files/DOORS.BBS")), kTargetBytes);
      EXPECT_NE(stat(dir.At("Files/DOORS.ANS").c_str(), &info), 0);
    }
  }

  // Root's own link to a directory of another user's.
  unlink(display.c_str());
  ASSERT_EQ(symlink("../Files", display.c_str()), 0);
  ASSERT_EQ(lchown(display.c_str(), 0, static_cast<gid_t>(-1)), 0);
  DosHandle h = 1234;
  ASSERT_EQ(DosOpen("BOARD\\DISPLAY\\DOORS.BBS", kAccessRead, false, h), kDosOk);
  DosClose(h);
}

// A trusted link whose text passes through an untrusted one is refused at the untrusted one,
// and a chain of trusted links is followed to its end.
TEST_F(LinkRuleTest, EveryLinkOfAChainIsJudged) {
  WriteFile(dir.At("Files/DOORS.BBS"), kTargetBytes);
  test::MakeDirs(dir.At("Other"));
  ASSERT_EQ(symlink("../Files", dir.At("Other/Way").c_str()), 0);
  ASSERT_EQ(lchown(dir.At("Other/Way").c_str(), kOther, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(symlink("../Other/Way", dir.At("Board/DISPLAY").c_str()), 0);
  DosHandle h = 1234;
  EXPECT_EQ(DosCreate("BOARD\\DISPLAY\\DOORS.BBS", true, h), kAccessDenied);
  EXPECT_EQ(LastFileFailure().HostPath, test::FullHostPath("Board/../Other/Way"));
  EXPECT_EQ(ReadFile(dir.At("Files/DOORS.BBS")), kTargetBytes);

  ASSERT_EQ(lchown(dir.At("Other/Way").c_str(), kMe, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(DosCreate("BOARD\\DISPLAY\\DOORS.BBS", true, h), kDosOk);
  EXPECT_EQ(DosClose(h), kDosOk);
  EXPECT_EQ(ReadFile(dir.At("Files/DOORS.BBS")), "");
}

// A file of several names that another user owns may be a second name of a file that user could
// not write: an open that writes refuses it for good, one that reads takes it. This user's own
// file of several names is written.
TEST_F(LinkRuleTest, AnotherUsersHardLinkIsNeverWritten) {
  for (uid_t owner : {kOther, kMe}) {
    SCOPED_TRACE(owner);
    unlink(Link().c_str());
    unlink(Target().c_str());
    WriteFile(Target(), kTargetBytes);
    ASSERT_EQ(chown(Target().c_str(), owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(link(Target().c_str(), Link().c_str()), 0);
    for (const WriteOpen& op : kWriteOpens) {
      SCOPED_TRACE(op.What);
      DosHandle h = 1234;
      const uint16_t code = OpenKorvelDat(op, h);
      if (owner == kMe) {
        ASSERT_EQ(code, kDosOk);
        EXPECT_EQ(DosClose(h), kDosOk);
        continue;
      }
      EXPECT_EQ(code, kAccessDenied);
      EXPECT_TRUE(LastRefusalIsFinal());
      EXPECT_EQ(LastFileFailure().Reason,
                "a file with more than one name (a hard link) owned by another user");
      EXPECT_EQ(ReadFile(Target()), kTargetBytes);
    }
    DosHandle h = 1234;
    ASSERT_EQ(DosOpen("BOARD\\KORVEL.DAT", kAccessRead | kShareDenyNone, true, h), kDosOk);
    EXPECT_EQ(DosClose(h), kDosOk);
  }
}

// The names that the link rule has nothing to say about keep the codes they had: a loop of
// links is a path not found, a link to a directory no file.
TEST_F(LinkRuleTest, ALoopOfLinksOrALinkToADirectoryIsNoFile) {
  ASSERT_EQ(symlink("LOOP.DAT", dir.At("Board/LOOP.DAT").c_str()), 0);
  ASSERT_EQ(symlink("../Files", Link().c_str()), 0);
  ASSERT_EQ(lchown(Link().c_str(), kOther, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chown(dir.At("Files").c_str(), kOther, static_cast<gid_t>(-1)), 0);
  DosHandle h = 1234;
  for (const WriteOpen& op : kWriteOpens) {
    SCOPED_TRACE(op.What);
    EXPECT_EQ(op.Create ? DosCreate("BOARD\\LOOP.DAT", op.Shared, h)
                        : DosOpen("BOARD\\LOOP.DAT", op.Mode, op.Shared, h),
              kPathNotFound);
    EXPECT_EQ(OpenKorvelDat(op, h), kFileNotFound);
    EXPECT_FALSE(LastRefusalIsFinal());
  }
}

}  // namespace
}  // namespace korvel::platform
