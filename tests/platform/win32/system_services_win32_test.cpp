// The key tests on Windows when standard input is no console: unread bytes in a pipe or a
// file are a key, the end of the input and the null device are none; the input has ended at
// the end of a file, in a pipe whose writer has gone and is empty, on the null device and with
// no standard input at all. Nothing is read. (A console's key events are seen in a real
// terminal by the end-to-end tests.)
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/system_services.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

// Standard input replaced for the test; the old one comes back afterwards.
class StandardInput {
 public:
  explicit StandardInput(HANDLE handle) : saved_(GetStdHandle(STD_INPUT_HANDLE)) {
    SetStdHandle(STD_INPUT_HANDLE, handle);
  }
  ~StandardInput() { SetStdHandle(STD_INPUT_HANDLE, saved_); }

 private:
  HANDLE saved_;
};

bool Key() { return HostServices().KeyPressed(); }
bool Ended() { return HostServices().KeyInputEnded(); }

TEST(KeyTestWin32, APipeHasAKeyWhileBytesWaitAndEndsEmptyWithItsWriterGone) {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  {
    StandardInput in(readEnd);
    EXPECT_FALSE(Key()) << "an empty pipe";
    EXPECT_FALSE(Ended()) << "an empty pipe still open";
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(writeEnd, "k", 1, &n, nullptr));
    EXPECT_TRUE(Key());
    EXPECT_TRUE(Key()) << "the byte was not read";
    EXPECT_FALSE(Ended());
    CloseHandle(writeEnd);
    EXPECT_TRUE(Key()) << "the byte outlasts the writer";
    EXPECT_FALSE(Ended()) << "the byte is still to be read";
    char c = 0;
    ASSERT_TRUE(ReadFile(readEnd, &c, 1, &n, nullptr));
    EXPECT_EQ(c, 'k');
    EXPECT_FALSE(Key()) << "the end of the input";
    EXPECT_TRUE(Ended()) << "empty, its writer gone";
  }
  CloseHandle(readEnd);
}

TEST(KeyTestWin32, AFileHasAKeyWhileBytesAreLeftToReadAndEndsAtItsEnd) {
  test::ScratchDir dir;
  test::WriteFile(dir.At("IN.TXT"), "k");
  HANDLE file = CreateFileW(L"IN.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    StandardInput in(file);
    EXPECT_TRUE(Key());
    EXPECT_TRUE(Key()) << "the byte was not read";
    EXPECT_FALSE(Ended());
    char c = 0;
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(file, &c, 1, &n, nullptr));
    EXPECT_EQ(c, 'k');
    EXPECT_FALSE(Key()) << "at the end of the file";
    EXPECT_TRUE(Ended()) << "at the end of the file";
  }
  CloseHandle(file);
}

TEST(KeyTestWin32, TheNullDeviceAndNoInputAreNoKeyAndHaveEnded) {
  HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(null, INVALID_HANDLE_VALUE);
  {
    StandardInput in(null);
    EXPECT_FALSE(Key());
    EXPECT_TRUE(Ended());
  }
  CloseHandle(null);
  StandardInput none(nullptr);
  EXPECT_FALSE(Key());
  EXPECT_TRUE(Ended());
}

}  // namespace
}  // namespace korvel::platform
