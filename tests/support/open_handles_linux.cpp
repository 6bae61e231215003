/*
 * Counts the /proc/self/fd links that read as the file's canonical path; a path that cannot be
 * resolved gives 0.
 */
#include <limits.h>
#include <unistd.h>

#include <filesystem>

#include "support/open_handles.h"

namespace korvel::test {

int OpenHandlesTo(const std::string& hostPath) {
  std::error_code error;
  const auto target = std::filesystem::canonical(hostPath, error);
  if (error) return 0;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    char link[PATH_MAX];
    ssize_t n = readlink(entry.path().c_str(), link, sizeof link - 1);
    // readlink adds no terminating zero, so the text is cut at n.
    if (n > 0 && std::string(link, static_cast<std::size_t>(n)) == target.string()) ++count;
  }
  return count;
}

}  // namespace korvel::test
