#include "platform/file_failure.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace korvel::platform {
namespace {

struct LastFailure {
  FileFailure Failure;
  bool Final = false;
};

LastFailure& Last() {
  // Never destroyed, so a failure while the program ends is still recorded.
  static auto* last = new LastFailure();
  return *last;
}

}  // namespace

// Made when the failure is reported, not at each refusal of a retry.
std::string FullPath(const std::string& hostPath) {
  if (hostPath.empty()) return hostPath;
  std::error_code failed;
  const std::filesystem::path full = std::filesystem::absolute(hostPath, failed);
  return failed ? hostPath : full.lexically_normal().string();
}

FileFailure LastFileFailure() {
  FileFailure failure = Last().Failure;
  failure.HostPath = FullPath(failure.HostPath);
  return failure;
}

bool LastRefusalIsFinal() { return Last().Final; }

void ForgetFileFailure() { Last() = LastFailure{}; }

void NoteFileFailure(const std::string& hostPath, std::string reason, bool final) {
  LastFailure& last = Last();
  last.Failure.HostPath = hostPath;
  last.Failure.Reason = std::move(reason);
  last.Final = final;
}

}  // namespace korvel::platform
