// The board check's look at files on Windows: the attributes for what a name is, an open for
// reading (shared with every other open) for whether it may be read, and a lock that fails at
// once, let go at once, for whether a region is held. Windows does not say which process holds
// a lock or an open, so the holder stays unnamed.
#include <windows.h>

#include <algorithm>

#include "platform/dos_name.h"
#include "platform/file_probe.h"
#include "platform/win32/dos_files_win32.h"
#include "platform/win32/dos_name_win32.h"

namespace korvel::platform {
namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/:");
  if (cut == std::string::npos) return ".";
  if (path[cut] == ':') return path.substr(0, cut + 1);
  return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

bool IsDirectoryAt(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideHostPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool OpensWith(const std::wstring& path, DWORD access) {
  HANDLE probe = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  return true;
}

}  // namespace

// Names are compared and given as ASCII: a name with any other character is no DOS name that
// the board's own software would write.
std::vector<std::string> NamesEndingIn(std::string_view dosDirectory, std::string_view suffix) {
  std::vector<std::string> names;
  std::string pattern = HostPath(dosDirectory);
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':')
    pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WideHostPath(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // A hidden or system file does not exist to the program, nor does a directory.
    if ((found.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0)
      continue;
    std::string name;
    bool ascii = true;
    for (const wchar_t* c = found.cFileName; *c != 0; ++c) {
      if (*c >= 0x80) ascii = false;
      name += static_cast<char>(*c);
    }
    if (!ascii || name.empty() || name[0] == '.' || name.size() < suffix.size()) continue;
    const std::string_view end = std::string_view(name).substr(name.size() - suffix.size());
    bool same = true;
    for (std::size_t i = 0; i < end.size(); ++i) {
      auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
      if (fold(end[i]) != fold(suffix[i])) same = false;
    }
    if (same) names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

EntryInfo ProbeEntry(std::string_view dosName) {
  EntryInfo entry{};
  entry.HostPath = HostPath(dosName);
  // Links of Windows (reparse points) are followed as the host follows them and not shown.
  entry.LinkTrusted = true;
  const std::wstring wide = WideHostPath(entry.HostPath);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (IsDeviceName(entry.HostPath)) {
    entry.Kind = EntryKind::Other;
    return entry;
  }
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
      entry.Kind = EntryKind::Unreachable;
    } else {
      entry.Kind = error == ERROR_FILE_NOT_FOUND && IsDirectoryAt(DirectoryOf(entry.HostPath))
                       ? EntryKind::Missing
                       : EntryKind::PathMissing;
    }
    return entry;
  }
  const DWORD attributes = data.dwFileAttributes;
  entry.Hidden = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
  entry.ReadOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    entry.Kind = EntryKind::Directory;
    entry.Readable = true;
    entry.Writable = true;
    return entry;
  }
  entry.Kind = EntryKind::PlainFile;
  entry.Size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  entry.Readable = OpensWith(wide, GENERIC_READ);
  // Whether the user may write is asked without an open for writing: the attribute only.
  entry.Writable = !entry.ReadOnly;
  return entry;
}

// An open of the directory itself that asks for the right to add a file to it: the host
// checks that right as it would for a create, and nothing is made.
bool MayCreateIn(std::string_view dosName, std::string& directory) {
  directory = DirectoryOf(HostPath(dosName));
  if (!IsDirectoryAt(directory)) return false;
  HANDLE probe = CreateFileW(WideHostPath(directory).c_str(), FILE_ADD_FILE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  return true;
}

std::string CurrentDirectory() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH) return ".";
  char narrow[4 * MAX_PATH + 4];
  const int bytes = WideCharToMultiByte(CP_ACP, 0, buffer, static_cast<int>(n), narrow,
                                        sizeof narrow, nullptr, nullptr);
  return bytes > 0 ? std::string(narrow, static_cast<std::size_t>(bytes)) : ".";
}

std::string ResolvedDirectory(std::string_view dosName) {
  std::string path = HostPath(dosName);
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

bool NoRoomFor(std::string_view dosName, bool isDirectory) {
  const std::string path = HostPath(dosName);
  const std::string directory = isDirectory ? path : DirectoryOf(path);
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(WideHostPath(directory).c_str(), &available, nullptr, nullptr))
    return false;
  return available.QuadPart == 0;
}

// An open for reading shared with every other open is refused only by an open that denies
// reading; what denies writing is not seen without an open for writing, which the check
// never makes.
HeldBy ProbeSharing(std::string_view dosName, uint8_t, bool, bool) {
  if (IsDeviceName(dosName)) return {};
  const std::wstring wide = WideHostPath(dosName);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return {};
  HANDLE probe = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return {};
  }
  HeldBy held{};
  held.Busy = GetLastError() == ERROR_SHARING_VIOLATION;
  return held;
}

// Every lock on Windows is exclusive, as the run takes it; the probe's own is let go at once.
HeldBy ProbeRegion(DosHandle handle, uint32_t offset, uint32_t length, bool, bool) {
  HANDLE host = HostHandleOf(handle);
  if (host == INVALID_HANDLE_VALUE || length == 0) return {};
  OVERLAPPED at{};
  at.Offset = offset;
  if (LockFileEx(host, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &at)) {
    UnlockFileEx(host, 0, length, 0, &at);
    return {};
  }
  HeldBy held{};
  held.Busy = GetLastError() == ERROR_LOCK_VIOLATION;
  held.First = offset;
  held.Last = uint64_t{offset} + length - 1;
  return held;
}

}  // namespace korvel::platform
