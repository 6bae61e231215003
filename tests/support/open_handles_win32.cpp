#include <windows.h>

#include <filesystem>
#include <string>

#include "support/open_handles.h"

namespace korvel::test {
namespace {

// The name as the host spells it in full, without the "\\?\" in front.
std::wstring FullName(std::wstring name) {
  if (name.rfind(L"\\\\?\\", 0) == 0) name.erase(0, 4);
  return name;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

// Windows has no list of a process's handles to read, but its handle values are small
// multiples of four: every value up to a bound is asked for the file it names.
int OpenHandlesTo(const std::string& hostPath) {
  const std::wstring path = std::filesystem::path(hostPath).wstring();
  wchar_t full[MAX_PATH * 2];
  DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
  if (n == 0 || n >= MAX_PATH * 2) return 0;
  const std::wstring target = FullName(std::wstring(full, n));
  int count = 0;
  for (uintptr_t value = 4; value < 0x4000; value += 4) {
    HANDLE handle = reinterpret_cast<HANDLE>(value);
    if (GetFileType(handle) != FILE_TYPE_DISK) continue;
    wchar_t name[MAX_PATH * 2];
    DWORD length = GetFinalPathNameByHandleW(handle, name, MAX_PATH * 2, VOLUME_NAME_DOS);
    if (length == 0 || length >= MAX_PATH * 2) continue;
    if (SameName(FullName(std::wstring(name, length)), target)) ++count;
  }
  return count;
}

}  // namespace korvel::test
