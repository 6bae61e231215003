// DOS names on the host: backslash paths matched case-insensitively, and find first with the
// attribute mask 0.
#include "platform/linux/dos_name_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos_files.h"
#include "platform/dos_name.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::MakeDirs;
using test::ScratchDir;
using test::WriteFile;

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string Backslashed(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

class DosNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir.At("Main/MWork/Callers.Log"), "log");
    WriteFile(dir.At("Main/sysdat1.dat"), "x");
    WriteFile(dir.At("Main/.hidden"), "x");
    WriteFile(dir.At("a"), "lower");
    WriteFile(dir.At("A"), "upper");
    WriteFile(dir.At("Dup"), "1");
    WriteFile(dir.At("dUP"), "2");
    WriteFile(dir.At("Hid/.secret.dat"), "x");
    MakeDirs(dir.At("OnlyDir/Sub"));
    WriteFile(dir.At("OnlyDir/.hid"), "x");
    WriteFile(dir.At("\x80x"), "x");
    WriteFile(dir.At("Locked.Dat"), "x");
    chmod(dir.At("Locked.Dat").c_str(), 0444);
  }
  ScratchDir dir;
};

TEST_F(DosNameTest, MapsComponentsToTheSpellingOnDisk) {
  const struct {
    std::string DosName;
    std::string Host;
  } cases[] = {
      {"MAIN\\MWORK\\CALLERS.LOG", "Main/MWork/Callers.Log"},
      {"main/mwork/callers.log", "Main/MWork/Callers.Log"},
      {"Main\\MWork\\Callers.Log", "Main/MWork/Callers.Log"},
      {"mAiN/MWORK\\callers.LOG", "Main/MWork/Callers.Log"},
      // The exact spelling wins when several entries differ only in case.
      {"a", "a"},
      {"A", "A"},
      // Neither exact: the entry that sorts first, whatever the directory order.
      {"DUP", "Dup"},
      // Missing components keep their spelling, and so does everything below them.
      {"MAIN\\NEW.Dat", "Main/NEW.Dat"},
      {"NOPE\\MWORK\\CALLERS.LOG", "NOPE/MWORK/CALLERS.LOG"},
      {"MAIN\\\\MWORK\\\\\\CALLERS.LOG", "Main/MWork/Callers.Log"},
      {"MAIN\\MWORK\\", "Main/MWork/"},
      {".\\MAIN\\..\\MAIN", "./Main/../Main"},
      // Only ASCII letters fold: CP437 128 (C cedilla) and 135 (c cedilla) stay apart.
      {"\x87x", "\x87x"},
      {"\x80X", "\x80x"},
      {std::string("MAIN\0MWORK", 10), "Main"},
      {"", ""},
      {"\\", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(HostPath(c.DosName), c.Host) << c.DosName;
}

// A name missing as written is found as HostPath finds it, whether only its last component
// or some directory above it is spelled otherwise; a name that exists as written is its own
// spelled path.
TEST_F(DosNameTest, ANameMissingAsWrittenIsFoundAsHostPathFindsIt) {
  symlink("nowhere", dir.At("Main/dangling.lnk").c_str());
  WriteFile(dir.At("Main/Dangling.Lnk"), "another spelling, sorting first, beside a dangling link");
  for (const char* dosName :
       {"Main\\MWork\\CALLERS.LOG", "MAIN\\MWORK\\CALLERS.LOG", "Main\\NEW.Dat", "NOPE\\NEW.DAT",
        "DUP", "dup", "Main\\dangling.lnk", "MAIN\\DANGLING.LNK", "OnlyDir\\SUB", "NEW.DAT",
        "Main\\MWork\\..", "Main\\MWork\\", "\\NOWHERE\\AT\\ALL"}) {
    EXPECT_EQ(HostPathOfMissing(dosName), HostPath(dosName)) << dosName;
  }
  for (const char* dosName : {"Main\\MWork\\Callers.Log", "a", "A", "Main\\..\\Dup"})
    EXPECT_EQ(SpelledHostPath(dosName), HostPath(dosName)) << dosName;
}

TEST_F(DosNameTest, LeadingSeparatorMeansTheRoot) {
  std::string dosName = Backslashed(Upper(dir.Path())) + "\\MAIN\\MWORK\\CALLERS.LOG";
  EXPECT_EQ(HostPath(dosName), dir.Path() + "/Main/MWork/Callers.Log");
  EXPECT_EQ(HostPath("\\" + dosName.substr(1)), dir.Path() + "/Main/MWork/Callers.Log");
}

TEST_F(DosNameTest, FindFirstFindsOnlyPlainFiles) {
  const struct {
    const char* DosName;
    bool Found;
  } cases[] = {
      {"MAIN\\SYSDAT1.DAT", true},
      {"main\\Sysdat1.Dat", true},
      {"Locked.Dat", true},  // read-only files count
      {"MAIN", false},       // a directory
      {"MAIN\\", false},
      {"MAIN\\.HIDDEN", false},
      {"MAIN\\MISSING.DAT", false},
      {"NODIR\\SYSDAT1.DAT", false},
      {"MAIN\\SYSDAT1.DAT\\", false},
      {"MAIN\\SYSDAT1.DAT\\X", false},
      {"", false},
      {"MAIN\\SYSDAT?.DAT", true},
      {"MAIN\\sYs*.dAt", true},
      {"MAIN\\*.DAT", true},
      {"MAIN\\*", true},
      {"MAIN\\SYSDAT?", false},
      {"MAIN\\*.XYZ", false},
      {"MAIN\\SYSDAT1.DA?X", false},
      {"NODIR\\*.DAT", false},
      {"HID\\*.DAT", false},      // hidden files never match a pattern
      {"ONLYDIR\\*", false},      // nor do directories
      {"*\\SYSDAT1.DAT", false},  // wildcards only in the last component
  };
  for (const auto& c : cases) EXPECT_EQ(FindFirstPlainFile(c.DosName), c.Found) << c.DosName;
}

TEST_F(DosNameTest, FindFirstTakesAbsoluteNames) {
  std::string root = Backslashed(Upper(dir.Path()));
  EXPECT_TRUE(FindFirstPlainFile(root + "\\MAIN\\SYSDAT1.DAT"));
  EXPECT_TRUE(FindFirstPlainFile(root + "\\MAIN\\SYSDAT?.*"));
  EXPECT_FALSE(FindFirstPlainFile(root + "\\MAIN\\SYSDAT2.DAT"));
}

}  // namespace
}  // namespace korvel::platform
