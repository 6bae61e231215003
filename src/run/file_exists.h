// True when a plain file of that name exists: not a directory, not hidden.
#pragma once
#include <string_view>

namespace korvel::run {

bool FileExists(std::string_view name);

}  // namespace korvel::run
