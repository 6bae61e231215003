/*
 * Two switches turn a Windows error code into a DOS one, the lock version settling its own three
 * cases first and passing the rest to the general one. Neither calls GetLastError, so the caller
 * must fetch the code before another API call replaces it.
 */
#include "platform/win32/dos_error_win32.h"

#include <windows.h>

#include "platform/dos_error.h"

namespace korvel::platform {

uint16_t DosErrorFromWin32(unsigned long hostError) {
  switch (hostError) {
    case ERROR_SUCCESS:
      return kDosOk;
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kNoHandleLeft;
    // All four become 5, so the result alone cannot tell a busy file from a write-protected disk.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return kAccessDenied;
    case ERROR_INVALID_HANDLE:
      return kInvalidHandle;
    case ERROR_INVALID_ACCESS:
      return kInvalidAccess;
    case ERROR_LOCK_VIOLATION:
      return kLockViolation;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return kFileExists;
    default:
      return kGeneralFailure;
  }
}

uint16_t DosLockErrorFromWin32(unsigned long hostError) {
  switch (hostError) {
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_VIOLATION:
    // The general switch has no case for this code and would give general failure instead of a
    // refusal.
    case ERROR_IO_PENDING:
      return kLockViolation;
    default:
      return DosErrorFromWin32(hostError);
  }
}

}  // namespace korvel::platform
