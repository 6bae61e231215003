/*
 * Checks the look for a plain file under a DOS name, and the note it leaves for the failure line
 * when there is none. Each case builds its own scratch directory, makes the call and compares the
 * noted host path and reason. The note is program-wide, so it has to be forgotten before each call
 * that is checked.
 */
#include "run/file_exists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/file_failure.h"
#include "support/scratch_dir.h"

namespace korvel::run {
namespace {

// A board path whose system file is not there: the failure line is told the host path looked
// at and what stands there.
TEST(FileExistsTest, ANameWithoutAPlainFileNotesThePathAndWhatIsThere) {
  struct Case {
    const char* What;
    std::function<void(test::ScratchDir&)> Make;
    const char* DosName;
    const char* HostName;  // below the scratch directory
    const char* Reason;
  };
  const Case cases[] = {
      {"no such file", [](test::ScratchDir& d) { std::filesystem::create_directory(d.At("BBS")); },
       "BBS\\SYSDAT1.DAT", "BBS/SYSDAT1.DAT", "no such file"},
      {"no such directory", [](test::ScratchDir&) {}, "NOWHERE\\SYSDAT1.DAT", "NOWHERE/SYSDAT1.DAT",
       "no such file: a directory on the way to it is missing"},
      {"a directory of the name",
       [](test::ScratchDir& d) { std::filesystem::create_directories(d.At("BBS/SYSDAT1.DAT")); },
       "BBS\\SYSDAT1.DAT", "BBS/SYSDAT1.DAT", platform::kDirectoryNoFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    test::ScratchDir dir;
    c.Make(dir);
    // Without this, the note of the case before could pass for one made by this call.
    platform::ForgetFileFailure();
    EXPECT_FALSE(FileExistsOrNoteWhy(c.DosName));
    const platform::FileFailure failure = platform::LastFileFailure();
    // The note holds the full host path, with the DOS backslash turned into the host's separator,
    // even where the directory does not exist.
    EXPECT_EQ(failure.HostPath, platform::FullPath(dir.At(c.HostName)));
    EXPECT_EQ(failure.Reason, c.Reason);
  }
  // Later tests in the same program start without a noted failure.
  platform::ForgetFileFailure();
}

TEST(FileExistsTest, APlainFileLeavesTheLastFailureAsItWas) {
  test::ScratchDir dir;
  test::WriteFile(dir.At("BBS/SYSDAT1.DAT"), "x");
  platform::ForgetFileFailure();
  EXPECT_TRUE(FileExistsOrNoteWhy("BBS\\SYSDAT1.DAT"));
  // The note was emptied above, so a path here could only come from the successful call.
  EXPECT_EQ(platform::LastFileFailure().HostPath, "");
}

}  // namespace
}  // namespace korvel::run
