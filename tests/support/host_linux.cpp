/*
 * Answers yes, so tests guarded by KORVEL_LINUX_HOST_ONLY run here.
 */
#include "support/host.h"

namespace korvel::test {

bool LinuxHost() { return true; }

}  // namespace korvel::test
