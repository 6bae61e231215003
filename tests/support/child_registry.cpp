/*
 * Maps body names to functions, and aborts if one name is registered for two different functions.
 */
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "support/child_process.h"

namespace korvel::test {

std::map<std::string, ChildBody>& ChildBodies() {
  // Created on first use, since registrations run during static initialisation, in no fixed order
  // across files.
  static auto* bodies = new std::map<std::string, ChildBody>();
  return *bodies;
}

bool RegisterChildBody(const char* name, ChildBody body) {
  auto [at, added] = ChildBodies().emplace(name, body);
  if (!added && at->second != body) {
    std::fprintf(stderr, "two child bodies are named %s\n", name);
    std::abort();
  }
  return true;
}

}  // namespace korvel::test
