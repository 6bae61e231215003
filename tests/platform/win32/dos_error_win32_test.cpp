// Windows errors of a lock request as DOS error codes.
#include "platform/win32/dos_error_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/dos_error.h"

namespace korvel::platform {
namespace {

// Only another open's hold on the region or the file is a refusal that a lock waits out and
// asks again; every other failure of a lock request means the lock may be lost.
TEST(DosErrorWin32Test, ALockRequestIsRetriedOnlyWhenRefused) {
  const struct {
    DWORD Error;
    uint16_t Dos;
    bool Busy;
  } cases[] = {
      {ERROR_LOCK_VIOLATION, kLockViolation, true},
      {ERROR_SHARING_VIOLATION, kLockViolation, true},
      {ERROR_IO_PENDING, kLockViolation, true},
      {ERROR_INVALID_HANDLE, kInvalidHandle, false},
      {ERROR_ACCESS_DENIED, kAccessDenied, false},
      {ERROR_NETNAME_DELETED, kGeneralFailure, false},
      {ERROR_UNEXP_NET_ERR, kGeneralFailure, false},
      {ERROR_NOT_READY, kGeneralFailure, false},
      {ERROR_GEN_FAILURE, kGeneralFailure, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Error);
    EXPECT_EQ(DosLockErrorFromWin32(c.Error), c.Dos);
    EXPECT_EQ(IsLockRefusal(DosLockErrorFromWin32(c.Error)), c.Busy);
  }
}

}  // namespace
}  // namespace korvel::platform
