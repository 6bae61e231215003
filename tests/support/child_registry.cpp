#include <map>
#include <string>

#include "support/child_process.h"

namespace korvel::test {

std::map<std::string, ChildBody>& ChildBodies() {
  static auto* bodies = new std::map<std::string, ChildBody>();
  return *bodies;
}

bool RegisterChildBody(const char* name, ChildBody body) {
  ChildBodies()[name] = body;
  return true;
}

}  // namespace korvel::test
