// The whole replace on Windows: the new file created beside the old one under a name of this
// process's own, written, flushed to the disk (FlushFileBuffers), closed, and moved over the
// old name by MoveFileEx, which replaces the existing file in one step and, written through,
// returns only once the move is on the disk. A reader that holds the old file open without
// letting others delete it (a web server serving it) refuses the move for that moment: the
// move is tried again, for up to a second.
#include <windows.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/file_failure.h"
#include "platform/system_services.h"
#include "platform/whole_file_replace.h"
#include "platform/win32/dos_error_win32.h"
#include "platform/win32/dos_name_win32.h"
#include "platform/win32/file_failure_win32.h"

namespace korvel::platform {
namespace {

// New names tried after one that is taken (a file left by a process of the same number).
constexpr int kNewNameTries = 100;
constexpr DWORD kMostWrite = 1u << 20;
constexpr int kMoveTries = 20;
constexpr uint32_t kMovePauseMs = 50;

// The old file held open by a reader that does not share its deletion: a moment's refusal.
bool HeldByReader(DWORD err) {
  return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION;
}

bool MoveOver(const std::wstring& from, const std::wstring& to, DWORD& err) {
  for (int n = 0; n < kMoveTries; ++n) {
    if (n > 0) Delay(kMovePauseMs);
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    err = GetLastError();
    if (!HeldByReader(err)) return false;
  }
  return false;
}

uint16_t Failed(const std::string& path, DWORD hostError) {
  NoteWin32Failure(path, hostError);
  return DosErrorFromWin32(hostError);
}

// The directory part of a path: everything before its last separator ("" for none).
std::size_t LeafStart(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? 0 : cut + 1;
}

// What holds the name now: nothing or a plain file may be replaced; 0 then, else the code
// with the failure noted.
uint16_t JudgePlace(const std::wstring& target, const std::string& path) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND ? kDosOk : Failed(path, err);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    NoteFileFailure(path, kDirectoryNoFile, true);
    return kAccessDenied;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    NoteFileFailure(path, kReplacedLinkReason, true);
    return kAccessDenied;
  }
  return kDosOk;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD want =
        static_cast<DWORD>(bytes.size() - done < kMostWrite ? bytes.size() - done : kMostWrite);
    DWORD wrote = 0;
    if (!WriteFile(file, bytes.data() + done, want, &wrote, nullptr)) return false;
    if (wrote == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    done += wrote;
  }
  return true;
}

}  // namespace

uint16_t ReplaceFileWhole(const std::string& hostPath, std::string_view bytes) {
  const std::size_t leafStart = LeafStart(hostPath);
  const std::string leaf = hostPath.substr(leafStart);
  if (leaf.empty() || leaf == "." || leaf == "..") {
    NoteFileFailure(hostPath, kDirectoryNoFile, true);
    return kAccessDenied;
  }
  const std::wstring target = WideHostPath(hostPath);
  if (const uint16_t code = JudgePlace(target, hostPath); code != kDosOk) return code;

  const std::string directory = hostPath.substr(0, leafStart);
  std::string newPath;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD err = ERROR_FILE_EXISTS;
  for (int n = 0; n < kNewNameTries && file == INVALID_HANDLE_VALUE; ++n) {
    newPath = directory + "." + leaf + "." + std::to_string(GetCurrentProcessId()) + "." +
              std::to_string(n) + ".new";
    file = CreateFileW(WideHostPath(newPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      err = GetLastError();
      if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    const bool directoryAtFault = err == ERROR_PATH_NOT_FOUND || err == ERROR_ACCESS_DENIED;
    std::string folder = directory;
    if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') &&
        folder[folder.size() - 2] != ':')
      folder.pop_back();
    return Failed(directoryAtFault && !folder.empty() ? folder : hostPath, err);
  }
  bool written = WriteAll(file, bytes) && FlushFileBuffers(file);
  if (!written) err = GetLastError();
  if (!CloseHandle(file) && written) {
    written = false;
    err = GetLastError();
  }
  const std::wstring wideNew = WideHostPath(newPath);
  if (written && !MoveOver(wideNew, target, err)) written = false;
  if (!written) {
    DeleteFileW(wideNew.c_str());
    return Failed(hostPath, err);
  }
  return kDosOk;
}

}  // namespace korvel::platform
