// True when a plain file of that name exists: not a directory, not hidden.
#pragma once
#include <string_view>

namespace korvel::run {

bool FileExists(std::string_view name);

// FileExists; when there is no such file, the failure line is told which host path was
// looked at and what stands there instead.
bool FileExistsOrNoteWhy(std::string_view name);

}  // namespace korvel::run
