// The DOS file services on Windows, where they are native: the access codes are the generic
// access rights, the sharing codes are share modes, and region locks are LockFileEx locks,
// which every process on the machine (and every Windows file server) honours. An open that
// takes part in sharing also enters the sharing claims that nodes of a host without share
// modes see (sharing_win32.h). A DOS handle indexes a small table of the host's handles, with
// the access each was opened with and the name it was opened by, for the reason of a failure
// (file_failure.h).
//
// A symbolic link is followed as the host follows it, also by an open that writes: the owner
// rule of the Linux host is not applied here (making a link takes a privilege on Windows).
#include "platform/win32/dos_files_win32.h"

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/file_failure.h"
#include "platform/win32/dos_error_win32.h"
#include "platform/win32/dos_name_win32.h"
#include "platform/win32/file_failure_win32.h"
#include "platform/win32/sharing_win32.h"

namespace korvel::platform {

namespace {

constexpr uint8_t kAccessBits = 0x07;
constexpr uint8_t kReservedBit = 0x08;
constexpr uint8_t kSharingBits = 0x70;
// DOS gives handles 0 to 4 to the standard devices; the program's files start at 5.
constexpr DosHandle kFirstFileHandle = 5;

struct OpenHandle {
  HANDLE Host;
  uint8_t Access;  // kAccessRead, kAccessWrite or kAccessReadWrite
  // A region that a busy wait locked through this handle, which the attempt after the wait
  // asks for again (Windows refuses a handle a second lock on bytes it holds).
  bool WaitLocked = false;
  uint32_t WaitOffset = 0;
  uint32_t WaitLength = 0;
  std::string Path;  // the name opened
  // Written through since the open: the close flushes the file to the disk first, so that
  // what a run reports done survives a power cut. The flush takes the file's size and name
  // with it, so a create or cut that a later handle writes after is made durable by that
  // handle's close (a created file is closed and opened again before it is written).
  bool Unsynced = false;
};

std::vector<std::optional<OpenHandle>>& Handles() {
  // Never destroyed, so a handle may still be closed while the program ends.
  static auto* handles = new std::vector<std::optional<OpenHandle>>();
  return *handles;
}

const OpenHandle* Find(DosHandle handle) {
  const auto& handles = Handles();
  if (handle >= handles.size() || !handles[handle]) return nullptr;
  return &*handles[handle];
}

std::string_view UpToZero(std::string_view dosName) {
  if (size_t zero = dosName.find('\0'); zero != std::string_view::npos)
    return dosName.substr(0, zero);
  return dosName;
}

// Records why an operation on `path` failed and gives `code`.
uint16_t Failed(uint16_t code, const std::string& path, std::string reason, bool final = false) {
  NoteFileFailure(path, std::move(reason), final);
  return code;
}

// Records the host's error of an operation on `path` and gives its DOS code.
uint16_t HostFailed(DWORD hostError, const std::string& path) {
  NoteWin32Failure(path, hostError);
  return DosErrorFromWin32(hostError);
}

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

enum class Change { Exclusive, Shared, Unlock };

// A shared lock is a LockFileEx lock without LOCKFILE_EXCLUSIVE_LOCK.
uint16_t ChangeRegionLock(DosHandle handle, uint32_t offset, uint32_t length, Change change) {
  const bool lock = change != Change::Unlock;
  OpenHandle* open = handle < Handles().size() && Handles()[handle] ? &*Handles()[handle] : nullptr;
  if (open == nullptr) return kInvalidHandle;
  if (length == 0) return kDosOk;  // DOS locks nothing
  if (open->WaitLocked && open->WaitOffset == offset && open->WaitLength == length) {
    open->WaitLocked = false;
    if (lock) return kDosOk;  // the wait took it already
  }
  OVERLAPPED at{};
  at.Offset = offset;
  at.OffsetHigh = 0;
  const DWORD kind = change == Change::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  BOOL done = lock ? LockFileEx(open->Host, kind | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &at)
                   : UnlockFileEx(open->Host, 0, length, 0, &at);
  if (done) return kDosOk;
  DWORD error = GetLastError();
  // An unlock of a region that is not locked changes nothing, as on the other host.
  if (!lock && error == ERROR_NOT_LOCKED) return kDosOk;
  const uint16_t code = lock ? DosLockErrorFromWin32(error) : DosErrorFromWin32(error);
  NoteFileFailure(open->Path,
                  IsLockRefusal(code) ? kRegionLockedByAnotherProcess : ReasonOfWin32Error(error));
  return code;
}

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

HANDLE HostHandleOf(uint16_t handle) {
  const OpenHandle* open = Find(handle);
  return open == nullptr ? INVALID_HANDLE_VALUE : open->Host;
}

void NoteWaitLock(uint16_t handle, uint32_t offset, uint32_t length) {
  if (handle >= Handles().size() || !Handles()[handle]) return;
  OpenHandle& open = *Handles()[handle];
  open.WaitLocked = true;
  open.WaitOffset = offset;
  open.WaitLength = length;
}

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

bool FindFirstPlainFile(std::string_view dosName) {
  dosName = UpToZero(dosName);
  if (IsDeviceNameHere(dosName)) return false;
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

// A transfer into bytes that another handle has locked is refused with 33, and then nothing
// has been transferred and the file position is where it was.
uint16_t DosRead(DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  const OpenHandle* open = Find(handle);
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
  const OpenHandle* open = Find(handle);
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
  const OpenHandle* open = Find(handle);
  if (open == nullptr) return kInvalidHandle;
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!SetFilePointerEx(open->Host, to, nullptr, FILE_BEGIN))
    return HostFailed(GetLastError(), open->Path);
  return kDosOk;
}

uint16_t DosFileSize(DosHandle handle, uint32_t& size) {
  size = 0;
  const OpenHandle* open = Find(handle);
  if (open == nullptr) return kInvalidHandle;
  LARGE_INTEGER bytes{};
  if (!GetFileSizeEx(open->Host, &bytes)) return HostFailed(GetLastError(), open->Path);
  size = bytes.QuadPart > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes.QuadPart);
  return kDosOk;
}

uint16_t DosClose(DosHandle handle) {
  const OpenHandle* open = Find(handle);
  if (open == nullptr) return kInvalidHandle;
  HANDLE host = open->Host;
  const std::string name = open->Path;
  const bool unsynced = open->Unsynced;
  Handles()[handle].reset();
  // The flush comes after the handle's last unlock, so no other node waits on the disk. It
  // also writes the file's entry in its folder (NTFS logs the name with the file's metadata).
  // A flush that fails is a write that failed; the handle is closed all the same.
  const DWORD flushError = unsynced && !FlushFileBuffers(host) ? GetLastError() : ERROR_SUCCESS;
  if (!CloseHandle(host)) return HostFailed(GetLastError(), name);
  if (flushError != ERROR_SUCCESS) return HostFailed(flushError, name);
  return kDosOk;
}

uint16_t DosLockRegion(DosHandle handle, uint32_t offset, uint32_t length) {
  return ChangeRegionLock(handle, offset, length, Change::Exclusive);
}

uint16_t DosLockRegionShared(DosHandle handle, uint32_t offset, uint32_t length) {
  return ChangeRegionLock(handle, offset, length, Change::Shared);
}

uint16_t DosUnlockRegion(DosHandle handle, uint32_t offset, uint32_t length) {
  return ChangeRegionLock(handle, offset, length, Change::Unlock);
}

// MoveFileEx replaces the target in one step, and with MOVEFILE_WRITE_THROUGH returns only
// once the move is on the disk.
uint16_t DosRenameReplacing(std::string_view from, std::string_view to) {
  const std::wstring source = WideHostPath(from);
  const std::wstring target = WideHostPath(to);
  if (!MoveFileExW(source.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return HostFailed(GetLastError(), std::string(UpToZero(to)));
  return kDosOk;
}

}  // namespace korvel::platform
