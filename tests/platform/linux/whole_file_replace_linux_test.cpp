// The whole replace on Linux: the mode a web server reads, a reader that never sees a part,
// a link in the file's place refused, and the failures of a directory this user may not
// write and of a write cut short, each keeping the old file and leaving nothing beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/dos_error.h"
#include "platform/file_failure.h"
#include "platform/whole_file_replace.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ChildProcess;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

constexpr uid_t kNobody = 65534;

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The whole file by open, read and close, as a web server reads it.
std::string ReadWhole(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(no file)";
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

std::string PageOf(char fill, std::size_t size) {
  std::string page(size, fill);
  page.replace(0, 15, "<!DOCTYPE html>");
  return page;
}

TEST(ReplaceFileWholeLinux, TheNewFileHasTheModeTheMaskGives) {
  ScratchDir dir;
  const std::string page = dir.At("doors.html");
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const mode_t before = umask(mask);
    const uint16_t code = ReplaceFileWhole(page, "page");
    umask(before);
    ASSERT_EQ(code, kDosOk);
    EXPECT_EQ(ModeOf(page), mode_t{0644} & ~mask);
  }
}

TEST(ReplaceFileWholeLinux, AReaderInALoopSeesTheOldPageOrTheNewOneAlways) {
  ScratchDir dir;
  const std::string page = dir.At("doors.html");
  const std::string stop = dir.At("stop");
  const std::string oldPage = PageOf('o', 1 << 20);
  const std::string newPage = PageOf('n', (1 << 20) + 4097);
  ASSERT_EQ(ReplaceFileWhole(page, oldPage), kDosOk);
  // The reader: exit code 1 at the first read that is neither page, 2 when it read nothing.
  ChildProcess reader([&](ChildProcess& self) {
    long reads = 0;
    self.Signal();
    while (access(stop.c_str(), F_OK) != 0) {
      const std::string seen = ReadWhole(page);
      if (seen != oldPage && seen != newPage) return 1;
      ++reads;
    }
    return reads > 0 ? 0 : 2;
  });
  ASSERT_TRUE(reader.WaitForSignal());
  for (int n = 0; n < 100; ++n)
    ASSERT_EQ(ReplaceFileWhole(page, n % 2 == 0 ? newPage : oldPage), kDosOk);
  WriteFile(stop, "");
  EXPECT_EQ(reader.Wait(), 0);
  EXPECT_EQ(ReadFile(page), oldPage);
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"doors.html", "stop"}));
}

TEST(ReplaceFileWholeLinux, ALinkInTheFilesPlaceIsRefusedAndLeftAlone) {
  ScratchDir dir;
  WriteFile(dir.At("elsewhere/index.html"), "theirs");
  test::MakeDirs(dir.At("www"));
  ASSERT_EQ(symlink(dir.At("elsewhere/index.html").c_str(), dir.At("www/doors.html").c_str()), 0);
  ForgetFileFailure();
  EXPECT_EQ(ReplaceFileWhole(dir.At("www/doors.html"), "new"), kAccessDenied);
  EXPECT_EQ(LastFileFailure().Reason, kReplacedLinkReason);
  EXPECT_TRUE(LastRefusalIsFinal());
  EXPECT_EQ(ReadFile(dir.At("elsewhere/index.html")), "theirs");
  std::error_code ignored;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.At("www/doors.html"), ignored));
  EXPECT_EQ(Names(dir.At("www")), std::set<std::string>{"doors.html"});
}

// In a process of its own, which may give up root's rights or take a limit: 0 when the replace
// failed with `code`, its failure naming `named`, the old file kept and nothing left beside it.
int FailsKeepingTheOld(const std::string& directory, uint16_t code, const std::string& named) {
  const std::string page = directory + "/doors.html";
  if (ReplaceFileWhole(page, std::string(1 << 20, 'x')) != code) return 1;
  if (LastFileFailure().HostPath.find(named) == std::string::npos) return 2;
  if (ReadWhole(page) != "old page") return 3;
  if (Names(directory) != std::set<std::string>{"doors.html"}) return 4;
  return 0;
}

TEST(ReplaceFileWholeLinux, ADirectoryThisUserMayNotWriteKeepsTheOldPage) {
  ScratchDir dir;
  WriteFile(dir.At("www/doors.html"), "old page");
  chmod(dir.At("www").c_str(), 0755);
  chmod(dir.Path().c_str(), 0755);
  const std::string www = dir.At("www");
  if (geteuid() != 0) chmod(www.c_str(), 0555);
  ChildProcess child([&](ChildProcess&) {
    if (geteuid() == 0 && setresuid(kNobody, kNobody, kNobody) != 0) return 10;
    return FailsKeepingTheOld(www, kAccessDenied, www);
  });
  EXPECT_EQ(child.Wait(), 0);
  chmod(www.c_str(), 0755);
}

// A file size limit cuts the write short as a full disk does.
TEST(ReplaceFileWholeLinux, AWriteCutShortKeepsTheOldPage) {
  ScratchDir dir;
  WriteFile(dir.At("www/doors.html"), "old page");
  const std::string www = dir.At("www");
  ChildProcess child([&](ChildProcess&) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit { 4096, 4096 };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    const int result = FailsKeepingTheOld(www, kGeneralFailure, "doors.html");
    if (result == 0 && LastFileFailure().Reason != "File too large") return 5;
    return result;
  });
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace korvel::platform
