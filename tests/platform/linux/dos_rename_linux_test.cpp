// The replacing rename: one step, through directories entered as the opens enter them.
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

// Checks the replacing rename on real files: names are matched in any case, an existing target
// gives way to the new content, and a failed rename leaves the source and target as they were.
// Each test builds its own scratch directory and passes DOS names relative to it. Existence is
// asked with lstat, so a link counts as present even if it leads nowhere.
bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

TEST(DosRenameReplacing, ReplacesTheTargetFoundInAnyCase) {
  ScratchDir dir;
  WriteFile(dir.At("Korvel/Korvel1.Cnt"), "old");
  WriteFile(dir.At("Korvel/KORVEL1.CN$"), "new");
  EXPECT_EQ(DosRenameReplacing("KORVEL\\KORVEL1.CN$", "korvel\\korvel1.cnt"), kDosOk);
  EXPECT_EQ(ReadFile(dir.At("Korvel/Korvel1.Cnt")), "new");
  EXPECT_FALSE(Exists(dir.At("Korvel/KORVEL1.CN$")));

  // A target not there yet takes the name as written.
  WriteFile(dir.At("Korvel/KORVEL2.CN$"), "two");
  EXPECT_EQ(DosRenameReplacing("KORVEL\\KORVEL2.CN$", "KORVEL\\KORVEL2.CNT"), kDosOk);
  EXPECT_EQ(ReadFile(dir.At("Korvel/KORVEL2.CNT")), "two");
}

TEST(DosRenameReplacing, FailuresNameTheirFileAndLeaveBothNamesAlone) {
  ScratchDir dir;
  WriteFile(dir.At("Korvel/KORVEL1.CN$"), "new");
  WriteFile(dir.At("Korvel/KORVEL1.CNT/inside"), "a directory where the record belongs");
  const struct {
    const char* From;
    const char* To;
    uint16_t Code;
    // Only a part of the recorded host path, as the full one begins with the scratch directory.
    const char* Named;
  } cases[] = {
      {"KORVEL\\MISSING.CN$", "KORVEL\\MISSING.CNT", kFileNotFound, "Korvel/MISSING.CN$"},
      {"NODIR\\KORVEL1.CN$", "KORVEL\\KORVEL1.CNT", kPathNotFound, "NODIR"},
      {"KORVEL\\KORVEL1.CN$", "NODIR\\KORVEL1.CNT", kPathNotFound, "NODIR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.From);
    // The last failure stays until the next one. The second and third rows both expect "NODIR", so
    // without this the third could pass on the path left by the second.
    ForgetFileFailure();
    EXPECT_EQ(DosRenameReplacing(c.From, c.To), c.Code);
    EXPECT_NE(LastFileFailure().HostPath.find(c.Named), std::string::npos)
        << LastFileFailure().HostPath;
    EXPECT_EQ(ReadFile(dir.At("Korvel/KORVEL1.CN$")), "new");
  }
  // A file can't take the place of a directory. Just the failure is required here, not a
  // particular code.
  EXPECT_NE(DosRenameReplacing("KORVEL\\KORVEL1.CN$", "KORVEL\\KORVEL1.CNT"), kDosOk);
  EXPECT_EQ(ReadFile(dir.At("Korvel/KORVEL1.CN$")), "new");
  EXPECT_EQ(ReadFile(dir.At("Korvel/KORVEL1.CNT/inside")), "a directory where the record belongs");
}

// Another user's link on the way to a directory that user does not own is not entered, as no
// open enters it: the files behind it keep their names.
TEST(DosRenameReplacing, RefusesAnotherUsersLinkOnTheWay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
  ScratchDir dir;
  WriteFile(dir.At("Elsewhere/KORVEL1.CN$"), "planted");
  WriteFile(dir.At("Elsewhere/KORVEL1.CNT"), "theirs");
  // Sticky and writable by everyone, like /tmp: a place where another user could have put a link.
  chmod(dir.Path().c_str(), 01777);
  ASSERT_EQ(symlink(dir.At("Elsewhere").c_str(), dir.At("Korvel").c_str()), 0);
  // lchown changes the link itself, where chown would follow it to Elsewhere. The link then
  // belongs neither to the caller nor to the owner of the directory it lies in, which is the case
  // to be refused.
  ASSERT_EQ(lchown(dir.At("Korvel").c_str(), 65534, 65534), 0);
  EXPECT_EQ(DosRenameReplacing("KORVEL\\KORVEL1.CN$", "KORVEL\\KORVEL1.CNT"), kAccessDenied);
  EXPECT_EQ(ReadFile(dir.At("Elsewhere/KORVEL1.CNT")), "theirs");
  EXPECT_EQ(ReadFile(dir.At("Elsewhere/KORVEL1.CN$")), "planted");
}

}  // namespace
}  // namespace korvel::platform
