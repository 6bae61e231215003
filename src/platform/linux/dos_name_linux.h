// Helpers of the host's name mapping that the other host files of this layer share.
#pragma once
#include <string>
#include <string_view>

namespace korvel::platform {

// Equal when the names differ at most in the case of ASCII letters.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// `directory` and `name` joined with one slash; just `name` when `directory` is empty.
std::string JoinHostPath(const std::string& directory, std::string_view name);

// The host path for a DOS name with every component as written: what HostPath gives when
// each component exists under the spelling given. An open or a stat of it that succeeds has
// thus found what HostPath would find, without a stat per component; only a name that is
// missing as written (ENOENT) needs HostPath's search.
std::string SpelledHostPath(std::string_view dosName);

// HostPath for a name whose spelled path was just found missing (ENOENT): when its directory
// is there as written, only the last component is searched for.
std::string HostPathOfMissing(std::string_view dosName);

}  // namespace korvel::platform
