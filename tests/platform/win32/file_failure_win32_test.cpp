// The host's reason for the last failed file operation on Windows: which name, in which words
// (the program's own for what it refuses itself and for what another process holds, the
// system's for the rest), and that nothing here is a final refusal.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/file_failure.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ChildBodyCall;
using test::ChildProcess;
using test::ScratchDir;
using test::WriteFile;

constexpr uint8_t kReadDenyNone = kAccessRead | kShareDenyNone;
constexpr uint8_t kWriteDenyNone = kAccessWrite | kShareDenyNone;

// Holds KORVEL.DAT for reading and writing, denying both; signals '!' once it does, and holds
// until released.
KORVEL_CHILD_BODY(HoldDenyingAllBody) {
  DosHandle handle = kNoHandle;
  if (DosOpen("KORVEL.DAT", kAccessReadWrite | kShareDenyReadWrite, true, handle) != kDosOk) {
    self.Signal('x');
    return 1;
  }
  self.Signal('!');
  self.WaitForRelease();
  DosClose(handle);
  return 0;
}

class FileFailureWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir.At("KORVEL.DAT"), "0123456789");
    WriteFile(dir.At("READONLY.DAT"), "keep");
    SetFileAttributesW(L"READONLY.DAT", FILE_ATTRIBUTE_READONLY);
    CreateDirectoryW(L"DIR.DAT", nullptr);
  }
  void TearDown() override { SetFileAttributesW(L"READONLY.DAT", FILE_ATTRIBUTE_NORMAL); }
  ScratchDir dir;
};

uint16_t Open(const char* name, uint8_t mode) {
  DosHandle h = kNoHandle;
  const uint16_t code = DosOpen(name, mode, true, h);
  if (code == kDosOk) DosClose(h);
  return code;
}

TEST_F(FileFailureWin32Test, WhatTheProgramRefusesItselfIsInItsOwnWords) {
  const struct {
    const char* What;
    std::function<uint16_t()> Fail;
    uint16_t Code;
    const char* HostPath;
    const char* Reason;
  } cases[] = {
      {"a directory", [] { return Open("DIR.DAT", kReadDenyNone); }, kFileNotFound, "DIR.DAT",
       "a directory, not a file"},
      {"a device name", [] { return Open("BBS\\COM1.DAT", kReadDenyNone); }, kFileNotFound,
       "BBS\\COM1.DAT", "a device, not a file"},
      {"a read-only file opened to write", [] { return Open("READONLY.DAT", kWriteDenyNone); },
       kAccessDenied, "READONLY.DAT", "read-only (no one may write it)"},
      {"an open mode DOS does not have", [] { return Open("KORVEL.DAT", 3); }, kInvalidAccess,
       "KORVEL.DAT", "an open mode that DOS does not have"},
      {"a read through a handle open for writing",
       [] {
         DosHandle h = kNoHandle;
         if (DosOpen("KORVEL.DAT", kWriteDenyNone, true, h) != kDosOk) return uint16_t{255};
         uint8_t byte = 0;
         uint16_t done = 0;
         const uint16_t code = DosRead(h, &byte, 1, done);
         DosClose(h);
         return code;
       },
       kAccessDenied, "KORVEL.DAT", "open for writing only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(c.Fail(), c.Code);
    EXPECT_EQ(LastFileFailure().HostPath, test::FullHostPath(c.HostPath));
    EXPECT_EQ(LastFileFailure().Reason, c.Reason);
    // The read-only attribute refuses a write for good: no other node's release can end it.
    EXPECT_EQ(LastRefusalIsFinal(), std::string_view(c.What) == "a read-only file opened to write");
  }
}

// The system's words, as one line without the closing full stop.
TEST_F(FileFailureWin32Test, AHostErrorIsInTheSystemsWords) {
  EXPECT_EQ(Open("MISSING.DAT", kReadDenyNone), kFileNotFound);
  const FileFailure failure = LastFileFailure();
  EXPECT_EQ(failure.HostPath, test::FullHostPath("MISSING.DAT"));
  ASSERT_FALSE(failure.Reason.empty());
  EXPECT_EQ(failure.Reason.find_first_of("\r\n"), std::string::npos) << failure.Reason;
  EXPECT_NE(failure.Reason.back(), '.') << failure.Reason;
}

TEST_F(FileFailureWin32Test, WhatAnotherProcessHoldsIsNamedAndNotFinal) {
  ChildProcess holder(ChildBodyCall{"HoldDenyingAllBody", {}});
  char tag = 0;
  ASSERT_TRUE(holder.WaitForSignal(&tag));
  ASSERT_EQ(tag, '!');

  EXPECT_EQ(Open("KORVEL.DAT", kReadDenyNone), kAccessDenied);
  EXPECT_EQ(LastFileFailure().HostPath, test::FullHostPath("KORVEL.DAT"));
  EXPECT_EQ(LastFileFailure().Reason, "held by another process");
  EXPECT_FALSE(LastRefusalIsFinal());

  holder.Release();
  EXPECT_EQ(holder.Wait(), 0);
}

}  // namespace
}  // namespace korvel::platform
