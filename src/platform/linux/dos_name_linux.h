// Helpers of the host's name mapping that the other host files of this layer share.
#pragma once
#include <string>
#include <string_view>

namespace korvel::platform {

// Equal when the names differ at most in the case of ASCII letters.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// `directory` and `name` joined with one slash; just `name` when `directory` is empty.
std::string JoinHostPath(const std::string& directory, std::string_view name);

}  // namespace korvel::platform
