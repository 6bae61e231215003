/*
 * Answers no, so KORVEL_LINUX_HOST_ONLY skips its test, giving the reason.
 */
#include "support/host.h"

namespace korvel::test {

bool LinuxHost() { return false; }

}  // namespace korvel::test
