// The host's reasons for failed file operations on Linux in plain words, and their recording
// (file_failure.h).
#pragma once
#include <sys/stat.h>

#include <string>

namespace korvel::platform {

// The host's own words for an errno ("No such file or directory"), the same in every locale.
std::string ReasonOfErrno(int hostError);

// What lies at `path` (or what `info` describes) where the program wants a plain file ("a
// directory, not a file", "a FIFO, not a file", ...).
std::string NoPlainFileReason(const std::string& path);
std::string NoPlainFileReason(const struct stat& info);

// Records a failure of `path` with the host's words for `hostError`.
void NoteErrnoFailure(const std::string& path, int hostError);

}  // namespace korvel::platform
