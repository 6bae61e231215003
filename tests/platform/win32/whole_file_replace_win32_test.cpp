// The whole replace on Windows against a reader in a real second process: a reader that holds
// the page refuses the move while it holds it, and the move is tried again, as the fake clock's
// waits show; the old page stays whole meanwhile, and the move goes through once it is let go.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/dos_error.h"
#include "platform/file_failure.h"
#include "platform/whole_file_replace.h"
#include "support/child_process.h"
#include "support/fake_services.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ChildBodyCall;
using test::ChildProcess;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Args: path, and "1" to share deletion too. Holds the file open for reading, signals, and closes
// it once released.
KORVEL_CHILD_BODY(ReadPageUntilReleased) {
  const DWORD share = FILE_SHARE_READ | (args[1] == "1" ? FILE_SHARE_DELETE : 0);
  const std::wstring path(args[0].begin(), args[0].end());
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  self.Signal();
  self.WaitForRelease();
  CloseHandle(file);
  return 0;
}

std::size_t EntriesIn(const std::string& directory) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
  return count;
}

TEST(ReplaceFileWholeWin32, AReaderThatDoesNotShareDeletionHoldsTheOldPage) {
  ScratchDir dir;
  WriteFile(dir.At("www/doors.html"), "old page");
  const std::string page = dir.At("www/doors.html");
  test::FakeServices fake;
  {
    ChildProcess reader(ChildBodyCall{"ReadPageUntilReleased", {page, "0"}});
    ASSERT_TRUE(reader.WaitForSignal());
    ForgetFileFailure();
    EXPECT_EQ(ReplaceFileWhole(page, "new page"), kAccessDenied);
    EXPECT_GT(fake.State().Delays.size(), 1u) << "the move is tried again";
    EXPECT_NE(LastFileFailure().HostPath.find("doors.html"), std::string::npos);
    EXPECT_EQ(ReadFile(page), "old page");
    EXPECT_EQ(EntriesIn(dir.At("www")), 1u) << "no new file left beside it";
    reader.Release();
    EXPECT_EQ(reader.Wait(), 0);
  }
  EXPECT_EQ(ReplaceFileWhole(page, "new page"), kDosOk);
  EXPECT_EQ(ReadFile(page), "new page");
}

}  // namespace
}  // namespace korvel::platform
