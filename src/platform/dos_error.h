// DOS error codes as the program's file services report them.
#pragma once
#include <cstdint>

namespace korvel::platform {

constexpr uint16_t kDosOk = 0;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kNoHandleLeft = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kInvalidAccess = 12;
constexpr uint16_t kLockViolation = 33;
constexpr uint16_t kFileExists = 80;
// A failure reported through the critical-error handler: 150 plus the critical-error code.
constexpr uint16_t kCriticalErrorBase = 150;
constexpr uint16_t kGeneralFailure = kCriticalErrorBase + 12;  // 162

// Whether a failed lock request was refused because another open holds the region (or the
// file), which asking again may overcome. Any other failure of a lock, an unlock or a transfer
// on an open handle means that a lock held or data written may be lost (the handle went bad,
// the connection to a file server broke): it is final.
constexpr bool IsLockRefusal(uint16_t code) { return code == kLockViolation; }

}  // namespace korvel::platform
