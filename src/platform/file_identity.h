// Whether two names of the board are one file of the host: a sysop's link from one bulletin to
// the other (or a hard link between them) makes the second create of a run meet its own first.
#pragma once
#include <string_view>

namespace korvel::platform {

// Both DOS names are there now and lead to the same file, every link followed. False when
// either is missing or the host does not say.
bool NamesOneFile(std::string_view first, std::string_view second);

}  // namespace korvel::platform
