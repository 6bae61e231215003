// A fresh directory for one test, made the current directory while the test runs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  // Host path of a file or directory below the scratch directory ("a/b/C.DAT").
  std::string At(std::string_view relative) const;

 private:
  std::string path_;
  std::string previous_;
};

// Writes bytes to a host file, making its directories.
void WriteFile(const std::string& path, std::string_view bytes);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::string ReadFile(const std::string& path);

// A path relative to the current directory as the platform names a file in its failure
// reports: made absolute.
inline std::string FullHostPath(const std::string& path) {
  return std::filesystem::absolute(path).lexically_normal().string();
}
void MakeDirs(const std::string& path);

}  // namespace korvel::test
