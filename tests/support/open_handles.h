// How many handles of this process are open on a file, for tests that check that a file was
// closed.
#pragma once
#include <string>

namespace korvel::test {

int OpenHandlesTo(const std::string& hostPath);

}  // namespace korvel::test
