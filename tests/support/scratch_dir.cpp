/*
 * Makes a randomly named directory under the host's temporary path and enters it; destruction
 * returns to the previous directory and deletes the tree. The current directory belongs to the
 * whole process, so relative names in the test land here, and nested objects must end in reverse
 * order.
 */
#include "support/scratch_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace korvel::test {

ScratchDir::ScratchDir() {
  static std::mt19937_64 random{std::random_device{}()};
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; path_.empty(); ++attempt) {
    if (attempt == 100) throw std::runtime_error("no scratch directory can be made");
    auto candidate = base / ("korvel-test-" + std::to_string(random() % 1000000000));
    std::error_code error;
    // An existing name gives false without an error, so only a directory made by this call is
    // taken. Otherwise path_ stays empty and another name is drawn, up to 100 times.
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
  }
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Leave before deleting, since Windows will not remove a process's current directory. Errors are
  // ignored because a destructor must not throw.
  std::filesystem::current_path(previous_, ignored);
  // Undo read-only modes a test may have set, then remove everything.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::At(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void MakeDirs(const std::string& path) { std::filesystem::create_directories(path); }

void WriteFile(const std::string& path, std::string_view bytes) {
  // A bare name such as "KORVEL.DAT" has an empty parent and needs no directory made.
  auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace korvel::test
