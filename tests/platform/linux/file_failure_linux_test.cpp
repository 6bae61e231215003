// The host's reason for the last failed file operation: which path, in which words, and
// whether the refusal is final; kept until the next failure, whatever succeeds meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/file_failure.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ChildProcess;
using test::ScratchDir;
using test::WriteFile;

constexpr uint8_t kReadDenyNone = kAccessRead | kShareDenyNone;
constexpr uint8_t kWriteDenyNone = kAccessWrite | kShareDenyNone;
constexpr uint8_t kReadWriteDenyNone = kAccessReadWrite | kShareDenyNone;

class FileFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir.At("Data/Korvel.Dat"), "0123456789");
    WriteFile(dir.At("ReadOnly.Dat"), "keep");
    chmod(dir.At("ReadOnly.Dat").c_str(), 0444);
    mkfifo(dir.At("Pipe.Dat").c_str(), 0666);
  }
  ScratchDir dir;
};

uint16_t Open(const char* name, uint8_t mode) {
  DosHandle h = kNoHandle;
  const uint16_t code = DosOpen(name, mode, true, h);
  if (code == kDosOk) DosClose(h);
  return code;
}

// Opens DATA\KORVEL.DAT with `mode`, tries a one-byte transfer the handle's access does not
// allow, and closes it again.
uint16_t TransferAgainstAccess(uint8_t mode) {
  DosHandle h = kNoHandle;
  if (DosOpen("DATA\\KORVEL.DAT", mode, true, h) != kDosOk) return 255;
  uint8_t byte = 'x';
  uint16_t done = 0;
  const uint16_t code =
      (mode & 7) == kAccessRead ? DosWrite(h, &byte, 1, done) : DosRead(h, &byte, 1, done);
  DosClose(h);
  return code;
}

TEST_F(FileFailureTest, EachFailureNamesItsPathAndTheHostsReason) {
  // Root may write a file without write permission, and only the program's own check of the
  // read-only attribute refuses it; anyone else is refused by the host first.
  const char* const readOnly =
      geteuid() == 0 ? "read-only (no one may write it)" : "Permission denied";
  const struct {
    const char* What;
    std::function<uint16_t()> Fail;
    uint16_t Code;
    const char* HostPath;
    const char* Reason;
  } cases[] = {
      {"a missing file", [] { return Open("DATA\\MISSING.DAT", kReadDenyNone); }, kFileNotFound,
       "Data/MISSING.DAT", "No such file or directory"},
      {"a missing directory", [] { return Open("NODIR\\KORVEL.DAT", kReadDenyNone); },
       kPathNotFound, "NODIR/KORVEL.DAT", "No such file or directory"},
      {"a directory", [] { return Open("DATA", kReadWriteDenyNone); }, kFileNotFound, "Data",
       "a directory, not a file"},
      {"a FIFO", [] { return Open("PIPE.DAT", kReadDenyNone); }, kFileNotFound, "Pipe.Dat",
       "a FIFO, not a file"},
      {"a read-only file opened to write", [] { return Open("READONLY.DAT", kWriteDenyNone); },
       kAccessDenied, "ReadOnly.Dat", readOnly},
      {"a read-only file created",
       [] {
         DosHandle h;
         return DosCreate("READONLY.DAT", true, h);
       },
       kAccessDenied, "ReadOnly.Dat", readOnly},
      {"an open mode DOS does not have", [] { return Open("DATA\\KORVEL.DAT", 3); }, kInvalidAccess,
       "Data/Korvel.Dat", "an open mode that DOS does not have"},
      {"a new file that exists",
       [] {
         DosHandle h;
         return DosCreateNew("DATA\\KORVEL.DAT", true, h);
       },
       kFileExists, "Data/Korvel.Dat", "File exists"},
      {"a read through a handle open for writing",
       [] { return TransferAgainstAccess(kWriteDenyNone); }, kAccessDenied, "Data/Korvel.Dat",
       "open for writing only"},
      {"a write through a handle open for reading",
       [] { return TransferAgainstAccess(kReadDenyNone); }, kAccessDenied, "Data/Korvel.Dat",
       "open for reading only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(c.Fail(), c.Code);
    EXPECT_EQ(LastFileFailure().HostPath, test::FullHostPath(c.HostPath));
    EXPECT_EQ(LastFileFailure().Reason, c.Reason);
    // The host's own refusal of a write (the file's mode) is final: no other node's release
    // can end it.
    EXPECT_EQ(LastRefusalIsFinal(),
              c.Code == kAccessDenied && std::string_view(c.What).starts_with("a read-only"));
  }
}

// What another process holds is a refusal that its close ends: never final, or a retrying
// open would give up on a file that is only busy.
TEST_F(FileFailureTest, WhatAnotherProcessHoldsIsNamedAndNotFinal) {
  ChildProcess child([](ChildProcess& self) {
    DosHandle h;
    if (DosOpen("DATA\\KORVEL.DAT", kAccessReadWrite | kShareDenyReadWrite, true, h) != kDosOk ||
        DosLockRegion(h, 0, 4) != kDosOk)
      return 1;
    self.Signal();
    self.WaitForRelease();
    return 0;
  });
  ASSERT_TRUE(child.WaitForSignal());

  EXPECT_EQ(Open("DATA\\KORVEL.DAT", kReadDenyNone), kAccessDenied);
  EXPECT_EQ(LastFileFailure().HostPath, test::FullHostPath("Data/Korvel.Dat"));
  EXPECT_EQ(LastFileFailure().Reason, "held by another process");
  EXPECT_FALSE(LastRefusalIsFinal());

  DosHandle h;
  ASSERT_EQ(DosOpen("DATA\\KORVEL.DAT", kAccessRead, false, h), kDosOk);
  EXPECT_EQ(DosLockRegion(h, 2, 1), kLockViolation);
  EXPECT_EQ(LastFileFailure().HostPath, test::FullHostPath("Data/Korvel.Dat"));
  EXPECT_EQ(LastFileFailure().Reason, "a region of it is locked by another process");
  EXPECT_FALSE(LastRefusalIsFinal());
  DosClose(h);

  child.Release();
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(FileFailureTest, WhatSucceedsLeavesTheLastFailureAsItWas) {
  EXPECT_EQ(Open("DATA\\MISSING.DAT", kReadDenyNone), kFileNotFound);
  DosHandle h;
  ASSERT_EQ(DosOpen("DATA\\KORVEL.DAT", kReadWriteDenyNone, true, h), kDosOk);
  uint8_t buffer[4];
  uint16_t done = 0;
  EXPECT_EQ(DosRead(h, buffer, sizeof buffer, done), kDosOk);
  EXPECT_EQ(DosLockRegion(h, 0, 4), kDosOk);
  EXPECT_EQ(DosUnlockRegion(h, 0, 4), kDosOk);
  EXPECT_EQ(DosClose(h), kDosOk);
  ASSERT_EQ(DosCreate("NEW.DAT", true, h), kDosOk);
  EXPECT_EQ(DosClose(h), kDosOk);
  EXPECT_EQ(LastFileFailure().HostPath, test::FullHostPath("Data/MISSING.DAT"));
  EXPECT_EQ(LastFileFailure().Reason, "No such file or directory");
}

}  // namespace
}  // namespace korvel::platform
