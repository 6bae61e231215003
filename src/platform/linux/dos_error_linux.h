// How the host's errors read as DOS error codes.
#pragma once
#include <cstdint>
#include <string>

namespace korvel::platform {

// The DOS code for a host errno: 2 file not found, 3 path not found, 4 no handle left,
// 5 access denied, 6 invalid handle, 80 file exists; a host failure with no DOS counterpart
// (an I/O error and the like) is reported as critical error 12, general failure (162).
uint16_t DosErrorFromErrno(int hostError);

// The DOS code for a failed lock request: a refusal (EAGAIN, EACCES: another open holds the
// region) is 33, lock violation; anything else (EBADF, EBADFD, ENOTCONN, EIO, ENOLCK, ...)
// means the lock may be lost and reads as DosErrorFromErrno gives it, never as a refusal.
uint16_t DosLockErrorFromErrno(int hostError);

// As DosErrorFromErrno for a failure on `hostPath`, except that a missing name whose
// directory is missing too is "path not found" (3) rather than "file not found" (2).
uint16_t DosErrorForPath(int hostError, const std::string& hostPath);

}  // namespace korvel::platform
