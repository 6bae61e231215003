// One thread wakes every tick and counts the ticks of the armed call; arming and disarming
// only set the count under the mutex. Counting relative sleeps needs no reading of a clock,
// so a clock that is set, or faked for a test, moves no deadline. The report runs with the
// mutex held, so a call that returns meanwhile stops at its disarm and never goes on past it.
#include "platform/host_call_watch.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/probe_process.h"

namespace korvel::platform {
namespace {

constexpr uint32_t kTickMs = 50;

struct Watch {
  std::mutex Lock;
  bool Started = false;
  int Depth = 0;  // calls armed within one another: the innermost names the file
  uint32_t TicksArmed = 0;
  uint32_t LimitTicks = 0;
  std::string What;
  OverrunReport Report = nullptr;
};

Watch& TheWatch() {
  // Never destroyed: the thread may still use it while the process ends.
  static Watch* watch = new Watch;
  return *watch;
}

void WatchCalls() {
  Watch& w = TheWatch();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
    std::lock_guard<std::mutex> lock(w.Lock);
    if (w.Depth == 0) continue;
    // A tick that began before the call was armed counts too: the limit is at most one tick
    // short.
    if (++w.TicksArmed <= w.LimitTicks) continue;
    if (w.Report != nullptr) w.Report(w.What);
    // The call may never return, nor the process end: the process that waits for the
    // check's end is let go first.
    ReportProbeEnd(1);
    std::_Exit(1);
  }
}

}  // namespace

void StartHostCallWatch(uint32_t limitMs, OverrunReport report) {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.Lock);
  w.LimitTicks = (limitMs + kTickMs - 1) / kTickMs;
  w.Report = report;
  if (w.Started) return;
  w.Started = true;
  std::thread(WatchCalls).detach();
}

void BeginHostCall(std::string_view what) {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.Lock);
  if (!w.Started) return;
  if (!what.empty()) w.What.assign(what);
  w.TicksArmed = 0;
  ++w.Depth;
}

void EndHostCall() {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.Lock);
  if (w.Depth == 0) return;
  --w.Depth;
  // The call that armed it goes on: its limit counts afresh.
  w.TicksArmed = 0;
}

}  // namespace korvel::platform
