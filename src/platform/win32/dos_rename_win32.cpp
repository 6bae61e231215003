// The replacing rename on Windows.
#include <windows.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/win32/dos_files_win32.h"
#include "platform/win32/dos_name_win32.h"

namespace korvel::platform {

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
