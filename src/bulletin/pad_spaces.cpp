/*
 * Builds runs of spaces; a zero or negative count gives none.
 */
#include "bulletin/bulletin_pass.h"

namespace korvel::bulletin {

std::string PadSpaces(int n) { return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : ""; }

}  // namespace korvel::bulletin
