// The way to a board file, judged for a run as root: every directory and link it passes and
// the file itself must be root's alone. Giving files to another user takes root: as another
// user these tests skip.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/path_trust.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::MakeDirs;
using test::ScratchDir;
using test::WriteFile;

// The advice test expects the runuser form, with a name, for this uid and the setpriv form, with
// digits, for kNoSuchUser. The host must therefore have a passwd entry for the first and none for
// the second.
constexpr uid_t kOther = 65534;
constexpr uid_t kNoSuchUser = 3999999;

// Uses lchown, so a path that is a symbolic link has its own owner changed and not its target's;
// the link cases depend on that. The gid of -1 leaves the group alone. A failed ASSERT returns
// from this helper but not from the test that called it.
void Own(const std::string& path, uid_t owner) {
  ASSERT_EQ(lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << path;
}

// chmod sets the exact bits whatever the umask is. It follows links, so it is applied here to real
// files and directories.
void Mode(const std::string& path, mode_t mode) { ASSERT_EQ(chmod(path.c_str(), mode), 0) << path; }

// The entry getpwuid returns lives in storage that a later call may overwrite, so the name is
// copied into the result at once. A uid without an entry gives its digits: 3999999 becomes
// "3999999".
std::string NameOf(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

// The same fallback for groups: the name if the host has one for the gid, else its digits.
std::string GroupNameOf(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

// A board of root's as a run finds it: Board/DISPLAY/DOORS.BBS below the scratch directory,
// which is the current directory; Files/ a directory of root's outside it.
class PathTrustTest : public ::testing::Test {
 protected:
  // Besides the call googletest makes before each test, two tests call this again for every case.
  // It therefore has to work on a tree that already exists and put back every mode and file
  // content a case may have changed. It does not reset owners; the loops do that themselves.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "giving files to another user takes root";
    MakeDirs(dir.At("Board/DISPLAY"));
    MakeDirs(dir.At("Files/Inner"));
    WriteFile(dir.At("Board/DISPLAY/DOORS.BBS"), "bulletin");
    WriteFile(dir.At("Files/F.DAT"), "data");
    // The modes are set explicitly because the umask shapes what creation gives: under a umask of
    // 002 a new directory would be 0775, and the case with nothing wrong would report
    // GroupWritable. The empty string stands for the scratch directory itself.
    for (const char* path : {"", "Board", "Board/DISPLAY", "Files", "Files/Inner"})
      Mode(dir.At(path), 0755);
    Mode(dir.At("Board/DISPLAY/DOORS.BBS"), 0644);
    Mode(dir.At("Files/F.DAT"), 0644);
  }

  // Each test gets a fresh directory, but the cases inside one test share it, which is why they
  // have to undo their changes.
  ScratchDir dir;
};

// One row of the table. Entry and IsLink are compared only when Fault is not None, so in rows
// without a fault they are filler.
struct TrustCase {
  const char* What;
  std::function<void(const ScratchDir&)> Change;  // made to the board of root's
  const char* DosName;
  TrustFault Fault;
  const char* Entry;  // the entry named, below the scratch directory ("" for itself)
  // True when the fault lies in the link itself, false when it lies in something the link leads to
  // or passes through.
  bool IsLink;
};

TEST_F(PathTrustTest, NamesTheFirstEntryOnTheWayThatOthersMayChange) {
  const auto none = [](const ScratchDir&) {};
  const TrustCase cases[] = {
      {"a board of root's alone", none, "Board\\DISPLAY\\DOORS.BBS", TrustFault::None, "", false},
      {"the file owned by another user",
       [](const ScratchDir& d) { Own(d.At("Board/DISPLAY/DOORS.BBS"), kOther); },
       "Board\\DISPLAY\\DOORS.BBS", TrustFault::OwnedByOther, "Board/DISPLAY/DOORS.BBS", false},
      {"the file writable by its group",
       [](const ScratchDir& d) { Mode(d.At("Board/DISPLAY/DOORS.BBS"), 0664); },
       "Board\\DISPLAY\\DOORS.BBS", TrustFault::GroupWritable, "Board/DISPLAY/DOORS.BBS", false},
      {"the file writable by others",
       [](const ScratchDir& d) { Mode(d.At("Board/DISPLAY/DOORS.BBS"), 0646); },
       "Board\\DISPLAY\\DOORS.BBS", TrustFault::OthersWritable, "Board/DISPLAY/DOORS.BBS", false},
      {"a directory on the way writable by its group",
       [](const ScratchDir& d) { Mode(d.At("Board"), 0775); }, "Board\\DISPLAY\\DOORS.BBS",
       TrustFault::GroupWritable, "Board", false},
      {"a directory on the way owned by another user",
       [](const ScratchDir& d) { Own(d.At("Board/DISPLAY"), kOther); }, "Board\\DISPLAY\\DOORS.BBS",
       TrustFault::OwnedByOther, "Board/DISPLAY", false},
      {"the topmost of two is named",
       [](const ScratchDir& d) {
         // Two faults of different kinds on one way, so the result shows which was met first:
         // Board gives OthersWritable, and OwnedByOther would mean that DISPLAY had been reported
         // instead.
         Mode(d.At("Board"), 0757);
         Own(d.At("Board/DISPLAY"), kOther);
       },
       "Board\\DISPLAY\\DOORS.BBS", TrustFault::OthersWritable, "Board", false},
      {"a sticky directory writable by everyone",
       [](const ScratchDir& d) { Mode(d.At("Board/DISPLAY"), 01777); }, "Board\\DISPLAY\\DOORS.BBS",
       TrustFault::None, "", false},
      {"a sticky directory of another user's",
       [](const ScratchDir& d) {
         // The sticky bit excuses the write bits, as the case before shows with the same mode, but
         // not a foreign owner: the owner of a sticky directory may still rename or remove the
         // entries in it.
         Mode(d.At("Board/DISPLAY"), 01777);
         Own(d.At("Board/DISPLAY"), kOther);
       },
       "Board\\DISPLAY\\DOORS.BBS", TrustFault::OwnedByOther, "Board/DISPLAY", false},
      {"a missing file in a directory of root's", none, "Board\\DISPLAY\\DOORS.ANS",
       TrustFault::None, "", false},
      {"a missing file judged by its directory",
       [](const ScratchDir& d) { Mode(d.At("Board/DISPLAY"), 0757); }, "Board\\DISPLAY\\DOORS.ANS",
       TrustFault::OthersWritable, "Board/DISPLAY", false},
      {"a missing directory judged by the one holding it",
       [](const ScratchDir& d) { Own(d.At("Board"), kOther); }, "Board\\NODE9\\NODE.DAT",
       TrustFault::OwnedByOther, "Board", false},
      {"the current directory, for a relative name",
       [](const ScratchDir& d) { Mode(d.Path(), 0775); }, "Board\\DISPLAY\\DOORS.BBS",
       TrustFault::GroupWritable, "", false},
      {"a name in another case",
       [](const ScratchDir& d) { Own(d.At("Board/DISPLAY/DOORS.BBS"), kOther); },
       "board\\display\\doors.bbs", TrustFault::OwnedByOther, "Board/DISPLAY/DOORS.BBS", false},
      {"another user's link on the way",
       [](const ScratchDir& d) {
         // The text is resolved from Board, where the link lies, so it leads to Files beside it.
         // Files stays root's, which leaves the link's owner as the one fault.
         ASSERT_EQ(symlink("../Files", d.At("Board/LINKED").c_str()), 0);
         Own(d.At("Board/LINKED"), kOther);
       },
       "Board\\LINKED\\F.DAT", TrustFault::OwnedByOther, "Board/LINKED", true},
      {"root's link to root's files",
       [](const ScratchDir& d) { ASSERT_EQ(symlink("../Files", d.At("Board/LINKED").c_str()), 0); },
       "Board\\LINKED\\F.DAT", TrustFault::None, "", false},
      {"a directory reached only through a link",
       [](const ScratchDir& d) {
         // Files appears nowhere in the DOS name and the link to it is root's, so the fault is
         // found only if the directories in the link's text are judged too.
         ASSERT_EQ(symlink(d.At("Files").c_str(), d.At("Board/LINKED").c_str()), 0);
         Own(d.At("Files"), kOther);
       },
       "Board\\LINKED\\F.DAT", TrustFault::OwnedByOther, "Files", false},
      {"a directory that only a link's text passes",
       [](const ScratchDir& d) {
         // From Board the text goes up, into Files, into Inner, up twice and into Files again.
         // Shortening it as a string to "../Files" would give the same end but skip Inner, the one
         // entry with a fault.
         ASSERT_EQ(symlink("../Files/Inner/../../Files", d.At("Board/LINKED").c_str()), 0);
         Mode(d.At("Files/Inner"), 0775);
       },
       "Board\\LINKED\\F.DAT", TrustFault::GroupWritable, "Files/Inner", false},
      {"\"..\" after a link leaves the directory it leads to",
       [](const ScratchDir& d) {
         // The link leads to Files/Inner, so the ".." after it is Files and the name means
         // Files/F.DAT. Cancelling "LINKED\.." as text would give Board/F.DAT, which does not
         // exist, and the 0664 file would be missed.
         ASSERT_EQ(symlink("../Files/Inner", d.At("Board/LINKED").c_str()), 0);
         Mode(d.At("Files/F.DAT"), 0664);
       },
       "Board\\LINKED\\..\\F.DAT", TrustFault::GroupWritable, "Files/F.DAT", false},
      {"a link that leads nowhere, by what is on the way",
       [](const ScratchDir& d) {
         // GONE.DAT is never made. The walk still has to follow the link's text as far as Files,
         // whose mode of 0775 lets its group create the missing file.
         ASSERT_EQ(symlink("../../Files/GONE.DAT", d.At("Board/DISPLAY/DOORS.ANS").c_str()), 0);
         Mode(d.At("Files"), 0775);
       },
       "Board\\DISPLAY\\DOORS.ANS", TrustFault::GroupWritable, "Files", false},
      {"a link to a device of root's that everyone may write",
       [](const ScratchDir& d) {
         // The write bits that make an ordinary file a fault are accepted on a device node. The
         // case also needs /dev itself to pass the judgement.
         ASSERT_EQ(symlink("/dev/null", d.At("Board/DISPLAY/DOORS.ANS").c_str()), 0);
       },
       "Board\\DISPLAY\\DOORS.ANS", TrustFault::None, "", false},
  };
  for (const TrustCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Runs before the change, because it would otherwise reset the modes that the case has just
    // set.
    SetUp();
    c.Change(dir);
    const PathTrust trust = FirstEntryOthersMayChange(c.DosName);
    EXPECT_EQ(trust.Fault, c.Fault);
    if (c.Fault != TrustFault::None) {
      EXPECT_EQ(trust.HostPath, std::string(c.Entry).empty() ? dir.Path() : dir.At(c.Entry));
      EXPECT_EQ(trust.IsLink, c.IsLink);
    }
    // Back to a board of root's for the next case.
    for (const char* path : {"Board/LINKED", "Board/DISPLAY/DOORS.ANS"})
      unlink(dir.At(path).c_str());
    // Owners are put back here and modes by the next SetUp. The links are unlinked first because
    // symlink fails on a name that exists; where a case made none, unlink fails and its result is
    // ignored.
    for (const char* path : {"", "Board", "Board/DISPLAY", "Board/DISPLAY/DOORS.BBS", "Files",
                             "Files/Inner", "Files/F.DAT"})
      Own(dir.At(path), 0);
  }
}

// Names judged in turn with the ways they share judged once: what the first name's walk
// found root's alone, the sticky directory among it, hides nothing that lies below it on the
// next name's way.
TEST_F(PathTrustTest, WaysJudgedForOneNameStillLetTheNextNamesEntriesBeJudged) {
  struct Case {
    const char* What;
    std::function<void(const ScratchDir&)> Change;  // made after the first name is judged
    const char* SecondName;
    TrustFault Fault;
    const char* Entry;
  };
  const Case cases[] = {
      {"another user's file in the sticky directory",
       [](const ScratchDir& d) {
         // The file is made after DISPLAY has been judged, so a remembered answer for the
         // directory must not be taken as an answer for what lies in it.
         WriteFile(d.At("Board/DISPLAY/OTHER.BBS"), "x");
         Own(d.At("Board/DISPLAY/OTHER.BBS"), kOther);
       },
       "Board\\DISPLAY\\OTHER.BBS", TrustFault::OwnedByOther, "Board/DISPLAY/OTHER.BBS"},
      {"another user's directory in the sticky directory",
       [](const ScratchDir& d) {
         // The mode is set to 0755 so that the owner is the only fault. DOORS.ANS does not exist
         // in SUB, so the walk ends at SUB, which must be judged although its parent is already
         // known.
         MakeDirs(d.At("Board/DISPLAY/SUB"));
         Mode(d.At("Board/DISPLAY/SUB"), 0755);
         Own(d.At("Board/DISPLAY/SUB"), kOther);
       },
       "Board\\DISPLAY\\SUB\\DOORS.ANS", TrustFault::OwnedByOther, "Board/DISPLAY/SUB"},
      {"a directory beside the way judged", [](const ScratchDir& d) { Mode(d.At("Files"), 0775); },
       "Files\\F.DAT", TrustFault::GroupWritable, "Files"},
      {"root's own file in the sticky directory", [](const ScratchDir&) {},
       "Board\\DISPLAY\\DOORS.BBS", TrustFault::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SetUp();
    // Has to follow SetUp, which sets DISPLAY back to 0755, and precede the first judgement, so
    // that the sticky directory is among the ways already judged.
    Mode(dir.At("Board/DISPLAY"), 01777);
    // Carries what the first call found into the second. It is new for each case, since the tree
    // is changed between cases and older answers might no longer hold.
    TrustedWays known;
    // An ASSERT because the rest of the case means nothing if the first way already has a fault.
    ASSERT_EQ(FirstEntryOthersMayChange("Board\\DISPLAY\\DOORS.BBS", known).Fault,
              TrustFault::None);
    // No case changes the owner or mode of an entry on the first name's way; each adds something
    // below it or alters Files beside it. What is remembered therefore stays true.
    c.Change(dir);
    const PathTrust trust = FirstEntryOthersMayChange(c.SecondName, known);
    EXPECT_EQ(trust.Fault, c.Fault);
    if (c.Fault != TrustFault::None) {
      EXPECT_EQ(trust.HostPath, dir.At(c.Entry));
    }
    // Both calls fail harmlessly in the cases that made neither entry. rmdir needs SUB to be
    // empty, which it is because DOORS.ANS is never created.
    unlink(dir.At("Board/DISPLAY/OTHER.BBS").c_str());
    rmdir(dir.At("Board/DISPLAY/SUB").c_str());
    for (const char* path : {"", "Board", "Board/DISPLAY", "Files"}) Own(dir.At(path), 0);
  }
}

TEST_F(PathTrustTest, AnAbsoluteNameIsJudgedFromTheRootDown) {
  // F.DAT stays root's, so the directory above it must be the entry named. Every directory above
  // the scratch directory must pass too, being root's and not writable by others unless sticky;
  // otherwise one of those would be reported first.
  Own(dir.At("Files"), kOther);
  const PathTrust trust = FirstEntryOthersMayChange(dir.At("Files/F.DAT"));
  EXPECT_EQ(trust.Fault, TrustFault::OwnedByOther);
  EXPECT_EQ(trust.HostPath, dir.At("Files"));
}

TEST_F(PathTrustTest, TheReasonAndTheAdviceNameTheOwner) {
  struct {
    const char* What;
    std::function<void(const ScratchDir&)> Change;
    // The text for the group-writable case takes the directory's group to be 0. Own never changes
    // a group, so the directory keeps the one it was made with.
    std::string Reason;
    // An ownership fault gives a user to run as, by name or, for an unnamed uid, by number. A
    // write-bit fault on root's directory identifies no such user, so the text keeps a placeholder
    // and offers restricting the directory as the other way out.
    std::string Advice;
  } const cases[] = {
      {"a user of the host", [](const ScratchDir& d) { Own(d.At("Board/DISPLAY"), kOther); },
       "owned by user " + NameOf(kOther),
       "run it as the board's user: runuser -u " + NameOf(kOther) + " -- korvel KORVEL.1"},
      {"an owner the host does not name",
       [](const ScratchDir& d) { Own(d.At("Board/DISPLAY"), kNoSuchUser); },
       "owned by user " + std::to_string(kNoSuchUser),
       "run it as the board's user: setpriv --reuid=" + std::to_string(kNoSuchUser) +
           " --regid=0 --clear-groups -- korvel KORVEL.1"},
      {"root's directory writable by its group",
       [](const ScratchDir& d) { Mode(d.At("Board/DISPLAY"), 0775); },
       "writable by group " + GroupNameOf(0),
       "run it as the board's user: runuser -u <the node's user> -- korvel KORVEL.1, or let "
       "root alone write " +
           dir.At("Board/DISPLAY")},
      {"root's directory writable by others",
       [](const ScratchDir& d) { Mode(d.At("Board/DISPLAY"), 0757); }, "writable by others",
       "run it as the board's user: runuser -u <the node's user> -- korvel KORVEL.1, or let "
       "root alone write " +
           dir.At("Board/DISPLAY")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Every case changes DISPLAY alone, so resetting its mode and owner before each one is enough,
    // without a full SetUp.
    Mode(dir.At("Board/DISPLAY"), 0755);
    Own(dir.At("Board/DISPLAY"), 0);
    c.Change(dir);
    const PathTrust trust = FirstEntryOthersMayChange("Board\\DISPLAY\\DOORS.BBS");
    EXPECT_EQ(TrustFaultReason(trust), c.Reason);
    // The command passed in comes back after the "--" in the advice, so that it can be run as
    // printed once any placeholder is filled in.
    EXPECT_EQ(RunAsBoardUserAdvice(trust, "korvel KORVEL.1"), c.Advice);
  }
}

}  // namespace
}  // namespace korvel::platform
