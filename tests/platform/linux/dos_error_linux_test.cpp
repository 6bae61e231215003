// Host errors as DOS error codes.
#include "platform/linux/dos_error_linux.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

// Pins down how a host errno becomes a DOS code in three mappings: a general one, one for lock
// requests and one that also looks at the path. Each test walks a table of rows and names the
// errno or path of a row that fails. The mappings can't stand in for each other: EACCES is
// kAccessDenied in the general one but kLockViolation for a lock request.
TEST(DosErrorTest, HostErrnoReadsAsDosCode) {
  const struct {
    int Errno;
    uint16_t Dos;
  } cases[] = {
      {0, kDosOk},
      {ENOENT, kFileNotFound},
      {ENOTDIR, kPathNotFound},
      {ENAMETOOLONG, kPathNotFound},
      {ELOOP, kPathNotFound},
      {EMFILE, kNoHandleLeft},
      {ENFILE, kNoHandleLeft},
      {EACCES, kAccessDenied},
      {EPERM, kAccessDenied},
      {EROFS, kAccessDenied},
      {EISDIR, kAccessDenied},
      {ETXTBSY, kAccessDenied},
      {EBADF, kInvalidHandle},
      {EEXIST, kFileExists},
      {EIO, kGeneralFailure},
      {ENOSPC, kGeneralFailure},
      {ENXIO, kGeneralFailure},
  };
  for (const auto& c : cases) EXPECT_EQ(DosErrorFromErrno(c.Errno), c.Dos) << c.Errno;
}

// Only another open's hold on the region is a refusal that a lock waits out and asks again;
// every other failure of a lock request means the lock may be lost, and the run ends.
TEST(DosErrorTest, ALockRequestIsRetriedOnlyWhenRefused) {
  const struct {
    int Errno;
    uint16_t Dos;
    bool Busy;
  } cases[] = {
      {EAGAIN, kLockViolation, true},       {EACCES, kLockViolation, true},
      {EBADF, kInvalidHandle, false},       {EBADFD, kGeneralFailure, false},
      {ENOTCONN, kGeneralFailure, false},   {EIO, kGeneralFailure, false},
      {ENOLCK, kGeneralFailure, false},     {ECONNABORTED, kGeneralFailure, false},
      {ECONNRESET, kGeneralFailure, false}, {ESTALE, kGeneralFailure, false},
      {EDEADLK, kGeneralFailure, false},    {EINVAL, kGeneralFailure, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Errno);
    EXPECT_EQ(DosLockErrorFromErrno(c.Errno), c.Dos);
    // The question is put to the DOS code, not the errno, so a failure that must end the run may
    // not be mapped to kLockViolation.
    EXPECT_EQ(IsLockRefusal(DosLockErrorFromErrno(c.Errno)), c.Busy);
  }
  EXPECT_FALSE(IsLockRefusal(kDosOk));
}

// ENOENT alone doesn't tell a missing file from a missing directory, so the mapping has to look at
// the parent. With "there" present, "there/missing/" is still a missing file; "gone/missing.dat"
// has no parent and is a missing path.
TEST(DosErrorTest, MissingNameIsPathNotFoundWhenItsDirectoryIsMissing) {
  test::ScratchDir dir;
  test::MakeDirs(dir.At("there"));
  const struct {
    std::string Path;
    uint16_t Dos;
  } cases[] = {
      {"missing.dat", kFileNotFound},
      {"there/missing.dat", kFileNotFound},
      {"there/missing/", kFileNotFound},
      {"gone/missing.dat", kPathNotFound},
      {dir.At("gone/deeper/missing.dat"), kPathNotFound},
      {"/missing-korvel-file", kFileNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(DosErrorForPath(ENOENT, c.Path), c.Dos) << c.Path;
  // Only a missing name is judged by its directory: EACCES keeps its own code although "gone"
  // doesn't exist.
  EXPECT_EQ(DosErrorForPath(EACCES, "gone/missing.dat"), kAccessDenied);
}

}  // namespace
}  // namespace korvel::platform
