// One thread sleeps on a condition variable until the armed call's deadline; arming and
// disarming only set the deadline under the mutex. The report runs with the mutex held, so a
// call that returns meanwhile stops at its disarm and never goes on past the report.
#include "platform/host_call_watch.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace korvel::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Watch {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Started = false;
  bool Armed = false;
  int Depth = 0;  // calls armed within one another: the innermost names the file
  Clock::time_point Deadline;
  std::string What;
  std::chrono::milliseconds Limit{0};
  OverrunReport Report = nullptr;
};

Watch& TheWatch() {
  // Never destroyed: the thread may still wait on it while the process ends.
  static Watch* watch = new Watch;
  return *watch;
}

void WatchCalls() {
  Watch& w = TheWatch();
  std::unique_lock<std::mutex> lock(w.Lock);
  for (;;) {
    if (!w.Armed) {
      w.Changed.wait(lock);
      continue;
    }
    if (w.Changed.wait_until(lock, w.Deadline) == std::cv_status::timeout && w.Armed &&
        Clock::now() >= w.Deadline) {
      if (w.Report != nullptr) w.Report(w.What);
      std::_Exit(1);
    }
  }
}

}  // namespace

void StartHostCallWatch(uint32_t limitMs, OverrunReport report) {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.Lock);
  w.Limit = std::chrono::milliseconds(limitMs);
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
  w.Deadline = Clock::now() + w.Limit;
  w.Armed = true;
  ++w.Depth;
  w.Changed.notify_one();
}

void EndHostCall() {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.Lock);
  if (w.Depth > 0) --w.Depth;
  w.Armed = w.Depth > 0;
  // The call that armed it goes on: its limit counts afresh.
  if (w.Armed) w.Deadline = Clock::now() + w.Limit;
}

}  // namespace korvel::platform
