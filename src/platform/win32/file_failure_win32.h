// The host's reasons for failed file operations on Windows in plain words, and their
// recording (file_failure.h).
#pragma once
#include <string>

namespace korvel::platform {

// The words for a Windows error code (GetLastError): the two refusals that another process
// causes in the words every host gives them, the rest as the system words them (in English
// where the system has it), without the closing full stop.
std::string ReasonOfWin32Error(unsigned long hostError);

// Records a failure of `path` with the words for `hostError`.
void NoteWin32Failure(const std::string& path, unsigned long hostError);

}  // namespace korvel::platform
