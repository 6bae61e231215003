// DOS file names on the host: backslashes and slashes separate directories, and each
// component is matched case-insensitively against what the directory holds (on Linux by this
// layer; Windows takes DOS names as they stand and matches them so itself).
#pragma once
#include <string>
#include <string_view>

namespace korvel::platform {

// The host path for a DOS name. Each component that exists under some spelling takes the
// spelling found (an exact match first, then a case-insensitive one); a component that does
// not exist keeps its spelling, so a new file is created with the name as written. (On
// Windows: the name itself, up to its first zero byte.)
std::string HostPath(std::string_view dosName);

}  // namespace korvel::platform
