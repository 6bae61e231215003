// The opens and creates on Windows (3Dh, 3Ch, 5Bh), where they are native: the access codes
// are the generic access rights and the sharing codes are share modes. An open that takes part
// in sharing also enters the sharing claims that nodes of a host without share modes see
// (sharing_win32.h). A name that is no plain file is refused before or after the host's open;
// whatever refuses an open closes what it opened and records why (file_failure.h), and only an
// open that passes is entered into the handle table.
//
// A symbolic link is followed as the host follows it, also by an open that writes: the owner
// rule of the Linux host is not applied here (making a link takes a privilege on Windows).
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/file_failure.h"
#include "platform/win32/dos_error_win32.h"
#include "platform/win32/dos_files_win32.h"
#include "platform/win32/dos_name_win32.h"
#include "platform/win32/sharing_win32.h"

namespace korvel::platform {

namespace {

constexpr uint8_t kAccessBits = 0x07;
constexpr uint8_t kReservedBit = 0x08;
constexpr uint8_t kSharingBits = 0x70;
// DOS gives handles 0 to 4 to the standard devices; the program's files start at 5.
constexpr DosHandle kFirstFileHandle = 5;

// The program opens and makes regular files only. A directory, a device name (CON, NUL, COM1)
// or a pipe where a board file belongs is no file to it, as find-first sees none there: 2,
// which no retrying open waits on.
constexpr uint16_t kNotAPlainFile = kFileNotFound;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A name in the device namespace (\\.\ in front: pipes, volumes) or whose last component,
// before any extension, is one of the devices that every directory holds (CON, NUL, COM1 ...).
// Such a name is never opened at all: an open could wait on a device or take a pipe's one
// instance.
bool IsDeviceNameHere(std::string_view dosName) {
  if (dosName.size() >= 4 && (dosName[0] == '\\' || dosName[0] == '/') &&
      (dosName[1] == '\\' || dosName[1] == '/') && dosName[2] == '.' &&
      (dosName[3] == '\\' || dosName[3] == '/'))
    return true;
  size_t cut = dosName.find_last_of("\\/:");
  std::string_view last = cut == std::string_view::npos ? dosName : dosName.substr(cut + 1);
  last = last.substr(0, last.find('.'));
  while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
  std::string base;
  for (char c : last) base += UpperAscii(c);
  static constexpr std::string_view kDevices[] = {"CON",    "PRN",    "AUX",    "NUL",
                                                  "CLOCK$", "CONIN$", "CONOUT$"};
  for (std::string_view device : kDevices)
    if (base == device) return true;
  return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) &&
         base[3] >= '0' && base[3] <= '9';
}

// Whether the name names a directory, or something that the host shows without attributes
// (wine: a FIFO or a device node, whose attributes it declines to give), rather than a file.
bool NamesNoPlainFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return GetLastError() == ERROR_INVALID_PARAMETER;
}

// What a name that NamesNoPlainFile holds is, in plain words.
const char* NoPlainFileReason(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return kDirectoryNoFile;
  return "not a plain file";
}

// A failed host open: what is no file refused with access denied (a directory, on every
// Windows host) or a pipe with no free instance is no plain file, and not busy; a sharing
// violation is the busy answer, 5.
uint16_t OpenError(DWORD hostError, const std::wstring& path, const std::string& name) {
  if (hostError == ERROR_PIPE_BUSY) return Failed(kNotAPlainFile, name, "a pipe, not a file");
  if (hostError == ERROR_ACCESS_DENIED && NamesNoPlainFile(path))
    return Failed(kNotAPlainFile, name, NoPlainFileReason(path));
  const uint16_t code = HostFailed(hostError, name);
  // Access denied by the host itself (a read-only file or directory, the file's rights) is
  // final: no other node's release changes it. A sharing or lock violation stays busy.
  if (hostError == ERROR_ACCESS_DENIED || hostError == ERROR_WRITE_PROTECT) {
    const FileFailure failure = LastFileFailure();
    NoteFileFailure(failure.HostPath, failure.Reason, true);
  }
  return code;
}

uint16_t Refuse(HANDLE host, uint16_t code) {
  CloseHandle(host);
  return code;
}

// An opened handle that is a file on a disk; otherwise the error to give, and in `why` what
// the handle is open on. `readOnly` tells whether the file has the DOS read-only attribute
// (checked here as well as by the host, since a host that maps the attribute onto
// permissions lets a privileged user write).
uint16_t CheckPlainFile(HANDLE host, bool& readOnly, std::string& why) {
  readOnly = false;
  switch (GetFileType(host)) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_CHAR:
      why = kDeviceNoFile;
      return kNotAPlainFile;
    case FILE_TYPE_PIPE:
      why = "a pipe, not a file";
      return kNotAPlainFile;
    default:
      why = "not a plain file";
      return kNotAPlainFile;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(host, &info)) {
    const DWORD error = GetLastError();
    why = ReasonOfWin32Error(error);
    return DosErrorFromWin32(error);
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    why = kDirectoryNoFile;
    return kNotAPlainFile;
  }
  readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return kDosOk;
}

// CheckPlainFile for an open: a refusal is recorded as the failure of `name`.
uint16_t CheckOpened(HANDLE host, const std::string& name, bool& readOnly) {
  std::string why;
  const uint16_t code = CheckPlainFile(host, readOnly, why);
  return code == kDosOk ? kDosOk : Failed(code, name, std::move(why));
}

// The sharing claim of an open refused: another open holds the file.
uint16_t SharingRefused(uint16_t code, const std::string& name) {
  return Failed(code, name, code == kAccessDenied ? kHeldByAnotherProcess : kSharingLocksFailed);
}

uint16_t Register(HANDLE host, const std::string& name, uint8_t access, DosHandle& handle) {
  auto& handles = Handles();
  size_t index = kFirstFileHandle;
  while (index < handles.size() && handles[index]) ++index;
  if (index >= kNoHandle) return Refuse(host, Failed(kNoHandleLeft, name, kNoHandleLeftReason));
  if (index >= handles.size()) handles.resize(index + 1);
  handles[index] = OpenHandle{host, access, false, 0, 0, name};
  handle = static_cast<DosHandle>(index);
  return kDosOk;
}

DWORD DesiredAccess(uint8_t access) {
  switch (access) {
    case kAccessRead:
      return GENERIC_READ;
    case kAccessWrite:
      return GENERIC_WRITE;
    default:
      return GENERIC_READ | GENERIC_WRITE;
  }
}

// What the sharing code lets other opens do. Compatibility mode (and the create, which takes
// no mode) lets them do nothing, so a create never cuts a file that another open holds.
DWORD ShareMode(uint8_t sharing) {
  switch (sharing) {
    case kShareDenyWrite:
      return FILE_SHARE_READ;
    case kShareDenyRead:
      return FILE_SHARE_WRITE;
    case kShareDenyNone:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:  // compatibility, deny read and write
      return 0;
  }
}

// An open that takes no part in sharing lets every other open do anything.
constexpr DWORD kNoPartShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE OpenHost(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// 3Ch and 5Bh. The file is opened without being cut, checked (a shared create also against
// the other host's opens), and only then cut.
uint16_t CreateFile(std::string_view dosName, bool shared, bool mustBeNew, DosHandle& handle) {
  handle = kNoHandle;
  dosName = UpToZero(dosName);
  const std::string name(dosName);
  if (IsDeviceNameHere(dosName)) return Failed(kNotAPlainFile, name, kDeviceNoFile);
  std::wstring path = WideHostPath(dosName);
  DWORD share = shared ? ShareMode(kShareCompatibility) : kNoPartShareMode;
  HANDLE host =
      OpenHost(path, GENERIC_READ | GENERIC_WRITE, share, mustBeNew ? CREATE_NEW : OPEN_ALWAYS);
  if (host == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (NamesNoPlainFile(path)) return Failed(kNotAPlainFile, name, NoPlainFileReason(path));
    // The name is taken: by a file (another node was quicker), or by something that is no
    // file to the program (wine shows a FIFO or a device node, which have no attributes).
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
      return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES
                 ? HostFailed(ERROR_FILE_EXISTS, name)
                 : Failed(kNotAPlainFile, name, "not a plain file");
    return OpenError(error, path, name);
  }
  bool existed = !mustBeNew && GetLastError() == ERROR_ALREADY_EXISTS;
  bool readOnly = false;
  if (uint16_t code = CheckOpened(host, name, readOnly); code != kDosOk) return Refuse(host, code);
  if (existed && readOnly) return Refuse(host, Failed(kAccessDenied, name, kMarkedReadOnly, true));
  if (shared) {
    if (uint16_t code = ClaimSharing(host, true, CreateClaim()); code != kDosOk)
      return Refuse(host, SharingRefused(code, name));
  }
  if (existed && !SetEndOfFile(host)) {
    DWORD error = GetLastError();
    return Refuse(host, HostFailed(error, name));
  }
  return Register(host, name, kAccessReadWrite, handle);
}

}  // namespace

DWORD DesiredAccessOf(uint8_t openMode) { return DesiredAccess(openMode & kAccessBits); }

SharingClaim ClaimOf(uint8_t openMode) {
  return ClaimFor(openMode & kAccessBits, openMode & kSharingBits);
}

bool IsDeviceName(std::string_view dosName) { return IsDeviceNameHere(UpToZero(dosName)); }

HANDLE OpenTakingPart(const std::wstring& path, uint8_t openMode) {
  const DWORD access = DesiredAccess(openMode & kAccessBits);
  const DWORD share = ShareMode(openMode & kSharingBits);
  HANDLE host = OpenHost(path, access | kClaimRights, share, OPEN_EXISTING);
  // A host that gives the file for reading only (its own permissions) gives no more.
  if (host == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    host = OpenHost(path, access, share, OPEN_EXISTING);
  return host;
}

bool TakesOpen(HANDLE host, uint8_t openMode) {
  bool readOnly = false;
  std::string why;
  if (CheckPlainFile(host, readOnly, why) != kDosOk) return false;
  return !(readOnly && (openMode & kAccessBits) != kAccessRead);
}

uint16_t DosOpen(std::string_view dosName, uint8_t openMode, bool shared, DosHandle& handle) {
  handle = kNoHandle;
  uint8_t access = openMode & kAccessBits;
  uint8_t sharing = openMode & kSharingBits;
  dosName = UpToZero(dosName);
  const std::string name(dosName);
  if ((openMode & kReservedBit) != 0 || access > kAccessReadWrite || sharing > kShareDenyNone)
    return Failed(kInvalidAccess, name, kNoSuchOpenMode);

  if (IsDeviceNameHere(dosName)) return Failed(kNotAPlainFile, name, kDeviceNoFile);
  std::wstring path = WideHostPath(dosName);
  HANDLE host = shared ? OpenTakingPart(path, openMode)
                       : OpenHost(path, DesiredAccess(access), kNoPartShareMode, OPEN_EXISTING);
  if (host == INVALID_HANDLE_VALUE) return OpenError(GetLastError(), path, name);
  bool readOnly = false;
  if (uint16_t code = CheckOpened(host, name, readOnly); code != kDosOk) return Refuse(host, code);
  if (access != kAccessRead && readOnly)
    return Refuse(host, Failed(kAccessDenied, name, kMarkedReadOnly, true));
  if (shared) {
    if (uint16_t code = ClaimSharing(host, access != kAccessRead, ClaimFor(access, sharing));
        code != kDosOk)
      return Refuse(host, SharingRefused(code, name));
  }
  return Register(host, name, access, handle);
}

uint16_t DosCreate(std::string_view dosName, bool shared, DosHandle& handle) {
  return CreateFile(dosName, shared, false, handle);
}

uint16_t DosCreateNew(std::string_view dosName, bool shared, DosHandle& handle) {
  return CreateFile(dosName, shared, true, handle);
}

}  // namespace korvel::platform
