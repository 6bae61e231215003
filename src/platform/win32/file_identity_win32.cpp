// Two names are one file when their handles give one volume serial number and file index. The
// handles are opened for no access and share everything, so no other open is kept out.
#include <windows.h>

#include <string>

#include "platform/file_identity.h"
#include "platform/win32/dos_name_win32.h"

namespace korvel::platform {
namespace {

bool IdentityOf(std::string_view dosName, BY_HANDLE_FILE_INFORMATION& info) {
  const std::wstring path = WideHostPath(dosName);
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  return known;
}

}  // namespace

bool NamesOneFile(std::string_view first, std::string_view second) {
  BY_HANDLE_FILE_INFORMATION a, b;
  return IdentityOf(first, a) && IdentityOf(second, b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace korvel::platform
