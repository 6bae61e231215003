// Find first on Windows: which names a plain file of the board matches, and which entries it
// passes over.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/dos_files.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ScratchDir;
using test::WriteFile;

class FindFirstWin32Test : public ::testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(FindFirstWin32Test, FindFirstSkipsHiddenSystemFilesAndDirectories) {
  WriteFile(dir.At("BBS/SYSDAT1.DAT"), "x");
  WriteFile(dir.At("BBS/HIDDEN.DAT"), "x");
  WriteFile(dir.At("BBS/SYSTEM.DAT"), "x");
  CreateDirectoryW(L"BBS\\MWORK", nullptr);
  SetFileAttributesW(L"BBS\\HIDDEN.DAT", FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW(L"BBS\\SYSTEM.DAT", FILE_ATTRIBUTE_SYSTEM);
  struct Case {
    const char* Name;
    bool Found;
  };
  const Case cases[] = {
      {"BBS\\SYSDAT1.DAT", true}, {"bbs\\sysdat1.dat", true}, {"BBS/SysDat1.Dat", true},
      {"BBS\\SYSDAT?.DAT", true}, {"BBS\\*.DAT", true},       {"BBS\\HIDDEN.DAT", false},
      {"BBS\\SYSTEM.DAT", false}, {"BBS\\MWORK", false},      {"BBS\\H*.DAT", false},
      {"BBS\\", false},           {"BBS\\NONE.DAT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FindFirstPlainFile(c.Name), c.Found);
  }
  // A drive letter and a full path are taken as they stand.
  wchar_t full[MAX_PATH];
  GetFullPathNameW(L"BBS\\SYSDAT1.DAT", MAX_PATH, full, nullptr);
  std::string name;
  for (wchar_t* c = full; *c; ++c) name += static_cast<char>(*c);
  EXPECT_TRUE(FindFirstPlainFile(name)) << name;
}

}  // namespace
}  // namespace korvel::platform
