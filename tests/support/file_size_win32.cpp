/*
 * Sets the length of a file that already exists by moving the file pointer and ending the file
 * there.
 */
#include <windows.h>

#include <stdexcept>

#include "support/file_size.h"

namespace korvel::test {

void SetFileSize(const std::string& path, uint64_t size) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  DWORD returned = 0;
  // Sparse, so that a size of a terabyte takes no disk.
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts or extends the file at the pointer, so the move must come first and succeed.
  const bool done = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(h) != 0;
  CloseHandle(h);
  // Thrown only after the close, so a failure leaks no handle.
  if (!done) throw std::runtime_error("cannot set the size of " + path);
}

}  // namespace korvel::test
