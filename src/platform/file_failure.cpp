#include "platform/file_failure.h"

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

FileFailure LastFileFailure() { return Last().Failure; }

bool LastRefusalIsFinal() { return Last().Final; }

void NoteFileFailure(const std::string& hostPath, std::string reason, bool final) {
  LastFailure& last = Last();
  last.Failure.HostPath = hostPath;
  last.Failure.Reason = std::move(reason);
  last.Final = final;
}

}  // namespace korvel::platform
