/*
 * Resizes through the standard library, whose filesystem_error is a std::runtime_error too.
 */
#include <filesystem>

#include "support/file_size.h"

namespace korvel::test {

void SetFileSize(const std::string& path, uint64_t size) {
  std::filesystem::resize_file(path, size);
}

}  // namespace korvel::test
