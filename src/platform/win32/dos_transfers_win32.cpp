// The transfers on Windows: read (3Fh) and write (40h) at the handle's file position (the
// host's own), seek (42h) and the file's size.
#include <windows.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/file_failure.h"
#include "platform/win32/dos_files_win32.h"
#include "platform/win32/file_failure_win32.h"

namespace korvel::platform {

namespace {

// Moves the file position back to `position` after a refused transfer.
void SetPosition(HANDLE host, LARGE_INTEGER position) {
  SetFilePointerEx(host, position, nullptr, FILE_BEGIN);
}

LARGE_INTEGER Position(HANDLE host) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  SetFilePointerEx(host, zero, &position, FILE_CURRENT);
  return position;
}

}  // namespace

// A transfer into bytes that another handle has locked is refused with 33, and then nothing
// has been transferred and the file position is where it was.
uint16_t DosRead(DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  const OpenHandle* open = FindHandle(handle);
  if (open == nullptr) return kInvalidHandle;
  if (open->Access == kAccessWrite) return Failed(kAccessDenied, open->Path, kOpenForWritingOnly);
  LARGE_INTEGER start = Position(open->Host);
  while (done < count) {
    DWORD n = 0;
    if (!ReadFile(open->Host, buffer + done, count - done, &n, nullptr)) {
      DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      if (error == ERROR_LOCK_VIOLATION) {
        SetPosition(open->Host, start);
        done = 0;
      }
      return HostFailed(error, open->Path);
    }
    if (n == 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  return kDosOk;
}

uint16_t DosWrite(DosHandle handle, const uint8_t* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  const OpenHandle* open = FindHandle(handle);
  if (open == nullptr) return kInvalidHandle;
  if (open->Access == kAccessRead) return Failed(kAccessDenied, open->Path, kOpenForReadingOnly);
  Handles()[handle]->Unsynced = true;
  LARGE_INTEGER start = Position(open->Host);
  while (done < count) {
    DWORD n = 0;
    if (!WriteFile(open->Host, buffer + done, count - done, &n, nullptr)) {
      DWORD error = GetLastError();
      // A full disk is no error to DOS: the write stores what fits and says how much. The
      // host's reason is kept for the caller that finds it short.
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        NoteWin32Failure(open->Path, error);
        return kDosOk;
      }
      if (error == ERROR_LOCK_VIOLATION) {
        SetPosition(open->Host, start);
        done = 0;
      }
      return HostFailed(error, open->Path);
    }
    if (n == 0) return kDosOk;
    done = static_cast<uint16_t>(done + n);
  }
  return kDosOk;
}

uint16_t DosSeek(DosHandle handle, uint32_t offset) {
  const OpenHandle* open = FindHandle(handle);
  if (open == nullptr) return kInvalidHandle;
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!SetFilePointerEx(open->Host, to, nullptr, FILE_BEGIN))
    return HostFailed(GetLastError(), open->Path);
  return kDosOk;
}

uint16_t DosFileSize(DosHandle handle, uint32_t& size) {
  size = 0;
  const OpenHandle* open = FindHandle(handle);
  if (open == nullptr) return kInvalidHandle;
  LARGE_INTEGER bytes{};
  if (!GetFileSizeEx(open->Host, &bytes)) return HostFailed(GetLastError(), open->Path);
  size = bytes.QuadPart > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes.QuadPart);
  return kDosOk;
}

}  // namespace korvel::platform
