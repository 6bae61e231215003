// A time limit on the host calls of the board check: a file system that stops answering (a
// network mount whose server has gone, a FUSE server that hangs) would otherwise keep the
// check waiting for ever. A watch thread, started once, is armed around each call with the
// name of the file it concerns; when a call takes longer than the limit, the thread hands
// that name to the overrun report and ends the process with exit code 1, while the call
// still waits. A wait in the kernel for such a mount may outlast even that end, so the check
// makes its calls in a probe process (probe_process.h), which the watch lets go of first.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::platform {

// Called on the watch thread with the file whose call did not answer; the process ends
// with exit code 1 when it returns. The main thread is inside that call meanwhile, so the
// report may read what the main thread left before it made the call.
using OverrunReport = void (*)(std::string_view what);

// Starts the watch thread (once per process; a second call only changes the limit).
void StartHostCallWatch(uint32_t limitMs, OverrunReport report);

// Arms the watch for a call concerning `what`, and disarms it; without a started watch both
// do nothing. Calls may be armed within one another: the innermost names the file, and when
// it ends, the one around it has its limit afresh. An empty `what` keeps the name of the call
// before (a read through a handle that an open of a named file gave).
void BeginHostCall(std::string_view what);
void EndHostCall();

// Arms the watch for the lifetime of the object.
struct WatchedHostCall {
  explicit WatchedHostCall(std::string_view what) { BeginHostCall(what); }
  ~WatchedHostCall() { EndHostCall(); }
  WatchedHostCall(const WatchedHostCall&) = delete;
  WatchedHostCall& operator=(const WatchedHostCall&) = delete;
};

}  // namespace korvel::platform
