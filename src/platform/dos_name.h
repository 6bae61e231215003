// DOS file names on the host: backslashes and slashes separate directories, and each
// component is matched case-insensitively against what the directory holds.
#pragma once
#include <string>
#include <string_view>

namespace korvel::platform {

// The host path for a DOS name. Each component that exists under some spelling takes the
// spelling found (an exact match first, then a case-insensitive one); a component that does
// not exist keeps its spelling, so a new file is created with the name as written.
std::string HostPath(std::string_view dosName);

}  // namespace korvel::platform
