// The directory that holds a host path, for the calls that change its entries (a rename, a
// file replaced whole): the path split at its last slash, the directory opened under the link
// rule, and its entries made durable.
#pragma once
#include <cstdint>
#include <string>

namespace korvel::platform {

struct SplitPath {
  std::string Directory;  // "." for a bare name, "/" for a name at the root
  std::string Leaf;       // empty for a path that ends with a slash
};

SplitPath SplitHostPath(const std::string& path);

// The directory's descriptor, or -1 with `code` set and the failure noted (a link that the
// link rule refuses, or the host's errno).
int OpenDirectoryByLinkRule(const std::string& directory, uint16_t& code);

// fsync(2) of a directory: 0 or the errno. A file system that has nothing to sync with
// (EINVAL) keeps nothing in memory that a cut could lose.
int SyncDirectory(int fd);

}  // namespace korvel::platform
