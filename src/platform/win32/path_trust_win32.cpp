// Windows: nothing changes. A run there trusts its board as the host's permissions stand, as it
// always has; who may change a file is the host's access lists' affair, which the program does
// not read, and its runs take no rights beyond their user's.
#include "platform/path_trust.h"

namespace korvel::platform {

bool RunsAsRoot() { return false; }

PathTrust FirstEntryOthersMayChange(std::string_view) { return {}; }
PathTrust FirstEntryOthersMayChange(std::string_view, TrustedWays&) { return {}; }

std::string TrustFaultReason(const PathTrust&) { return ""; }

std::string RunAsBoardUserAdvice(const PathTrust&, std::string_view) { return ""; }

}  // namespace korvel::platform
