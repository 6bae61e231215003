// Find first (4Eh) with attribute mask 0 on Windows: whether a plain file matches a DOS name,
// with "?" and "*" in its last component, as the host's own search matches them. It stands
// apart from the opens: it opens nothing, only looks at directory entries, and a hidden or
// system file counts as none.
#include <windows.h>

#include <string>

#include "platform/dos_files.h"
#include "platform/win32/dos_files_win32.h"
#include "platform/win32/dos_name_win32.h"

namespace korvel::platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

bool IsFindable(const WIN32_FIND_DATAW& found) {
  constexpr DWORD kNotPlain =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
  return (found.dwFileAttributes & kNotPlain) == 0;
}

// A found entry that is a file of its own attributes. (A host that shows other kinds of entry
// in a directory, as wine shows a FIFO or a device node, has no attributes for them.)
bool HasFileAttributes(const std::wstring& directory, const WIN32_FIND_DATAW& found) {
  const DWORD attributes = GetFileAttributesW((directory + found.cFileName).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

bool FindFirstPlainFile(std::string_view dosName) {
  dosName = UpToZero(dosName);
  if (IsDeviceName(dosName)) return false;
  size_t cut = dosName.size();
  while (cut > 0 && !IsSeparator(dosName[cut - 1])) --cut;
  if (cut == dosName.size()) return false;  // no last component
  std::wstring path = WideHostPath(dosName);
  const std::wstring directory = WideHostPath(dosName.substr(0, cut));
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool plain = IsFindable(found) && HasFileAttributes(directory, found);
  while (!plain && FindNextFileW(search, &found))
    plain = IsFindable(found) && HasFileAttributes(directory, found);
  FindClose(search);
  return plain;
}

}  // namespace korvel::platform
