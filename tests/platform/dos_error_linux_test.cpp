// Host errors as DOS error codes.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "platform/dos_error_linux.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

// Many host errors fold into one DOS code; EIO, ENOSPC and ENXIO all read as a general failure.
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

TEST(DosErrorTest, MissingNameIsPathNotFoundWhenItsDirectoryIsMissing) {
  test::ScratchDir dir;
  test::MakeDirs(dir.At("there"));
  // The directory part decides: in "there/missing/" the closing slash does not make missing a
  // directory to look in, so its parent there, which exists, gives file not found. The relative
  // paths resolve inside the scratch directory.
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
  // EACCES keeps its own code although the directory gone is missing here as well.
  EXPECT_EQ(DosErrorForPath(EACCES, "gone/missing.dat"), kAccessDenied);
}

}  // namespace
}  // namespace korvel::platform
