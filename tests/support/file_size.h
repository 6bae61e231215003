// Sets a file's size, sparse where the host allows, beyond 4 GiB too: std::filesystem's
// resize_file takes sizes of 32 bits only in the Windows build's library.
#pragma once
#include <cstdint>
#include <string>

namespace korvel::test {

// Throws std::runtime_error when the host refuses.
void SetFileSize(const std::string& path, uint64_t size);

}  // namespace korvel::test
