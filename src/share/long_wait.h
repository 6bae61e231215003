// A series of attempts that waits on what another process holds says so, once it has waited
// about two seconds: on standard error ("korvel: warning: ") and in the transcript, which file
// (the host path that its last refusal named) and, where the host tells, which process holds
// it; when the series ends, how long it waited and whether it got what it waited for. A wait
// of a moment, as between nodes of a busy board, says nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_probe.h"

namespace korvel::share {

constexpr uint32_t kSayWaitAfterMs = 2000;

struct LongWait {
  bool Started = false;
  uint32_t StartMs = 0;  // the time of day of the first refusal, in milliseconds
  bool Said = false;
  std::string HostPath;
};

// After a refusal that another attempt or the last wait follows. `holder` asks the host who
// holds what refused; it is asked once, when the wait is said.
void NoteRefusal(LongWait& wait, const std::function<platform::HeldBy()>& holder);
// The series is over: `taken` when its last attempt went through.
void EndWait(const LongWait& wait, bool taken);

}  // namespace korvel::share
