// What the shared file access tests have in common: a scratch directory as the current
// directory, the fake clock (every one-second retry wait is counted, not slept), a clean
// I/O result and the program-wide open-mode byte put back afterwards, and second processes
// that hold a file open or a region locked the way another node would.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dos_files.h"
#include "platform/system_services.h"
#include "share/file_open_mode.h"
#include "share/io_result.h"
#include "support/child_process.h"
#include "support/fake_services.h"
#include "support/scratch_dir.h"

namespace korvel::test {

class ShareTest : public ::testing::Test {
 protected:
  ShareTest() {
    share::IoResult();
    share::FileOpenMode() = 2;
  }
  ~ShareTest() override {
    share::IoResult();
    share::FileOpenMode() = 2;
  }

  FakeServicesState& Fake() { return services_.State(); }
  std::string At(std::string_view relative) const { return scratch_.At(relative); }
  static uint64_t SizeOf(const std::string& hostPath) {
    return std::filesystem::file_size(hostPath);
  }

  ScratchDir scratch_;
  FakeServices services_;
};

// Replaces the wait of the services in force with one that counts each wait and calls
// `onWait` with its number (1 for the first); with `real`, it also sleeps for real, for the few
// tests where a second process lets go after some seconds of real time.
class CountedWaits {
 public:
  explicit CountedWaits(bool real, std::function<void(int)> onWait = {}) {
    saved_ = platform::Services().Delay;
    State() = {real, 0, std::move(onWait)};
    platform::Services().Delay = &CountedWaits::Wait;
  }
  ~CountedWaits() {
    platform::Services().Delay = saved_;
    State() = {};
  }
  CountedWaits(const CountedWaits&) = delete;
  CountedWaits& operator=(const CountedWaits&) = delete;

  int Count() const { return State().Count; }

 private:
  struct Waits {
    bool Real = false;
    int Count = 0;
    std::function<void(int)> OnWait;
  };
  static Waits& State() {
    static Waits waits;
    return waits;
  }
  static void Wait(uint32_t milliseconds) {
    Waits& w = State();
    ++w.Count;
    if (w.OnWait) w.OnWait(w.Count);
    if (w.Real) platform::HostServices().Delay(milliseconds);
  }
  void (*saved_)(uint32_t) = nullptr;
};

// A second process that opens `dosName` with a sharing open-mode byte, signals '!' once it
// holds the file, and keeps it until released (or, with `holdMs`, until that much real time
// has passed), then closes it and signals 'c'. It signals 'x' when the open is refused.
inline std::function<int(ChildProcess&)> HoldFile(std::string dosName, uint8_t openMode,
                                                  uint32_t holdMs = 0) {
  return [dosName, openMode, holdMs](ChildProcess& self) {
    platform::DosHandle handle = platform::kNoHandle;
    if (platform::DosOpen(dosName, openMode, true, handle) != 0) {
      self.Signal('x');
      return 1;
    }
    self.Signal('!');
    if (holdMs > 0) {
      usleep(holdMs * 1000);
    } else {
      self.WaitForRelease();
    }
    platform::DosClose(handle);
    self.Signal('c');
    if (holdMs > 0) self.WaitForRelease();
    return 0;
  };
}

// A second process that opens `dosName` deny-none and locks a region of it, like another node
// around a record transfer; signals and timing as for HoldFile.
inline std::function<int(ChildProcess&)> HoldRegion(std::string dosName, uint32_t offset,
                                                    uint32_t length, uint32_t holdMs = 0) {
  return [dosName, offset, length, holdMs](ChildProcess& self) {
    platform::DosHandle handle = platform::kNoHandle;
    if (platform::DosOpen(dosName, platform::kAccessReadWrite | platform::kShareDenyNone, true,
                          handle) != 0 ||
        platform::DosLockRegion(handle, offset, length) != 0) {
      self.Signal('x');
      return 1;
    }
    self.Signal('!');
    if (holdMs > 0) {
      usleep(holdMs * 1000);
    } else {
      self.WaitForRelease();
    }
    platform::DosUnlockRegion(handle, offset, length);
    platform::DosClose(handle);
    self.Signal('c');
    if (holdMs > 0) self.WaitForRelease();
    return 0;
  };
}

// Waits for a holder's first signal; true when it holds what it was asked to.
inline bool Holds(ChildProcess& child) {
  char tag = 0;
  return child.WaitForSignal(&tag) && tag == '!';
}

// Asks a fresh second process whether it could lock the region right now (one attempt
// through an open for reading and writing, deny none, or a plain open when not `shared`);
// gives the DOS code of that attempt, 255 when the probe could not open the file.
inline uint16_t ProbeLock(const std::string& dosName, uint32_t offset, uint32_t length,
                          bool shared = true) {
  ChildProcess probe([&](ChildProcess&) {
    platform::DosHandle handle = platform::kNoHandle;
    if (platform::DosOpen(dosName, platform::kAccessReadWrite | platform::kShareDenyNone, shared,
                          handle) != 0)
      return 255;
    return static_cast<int>(platform::DosLockRegion(handle, offset, length));
  });
  return static_cast<uint16_t>(probe.Wait());
}

}  // namespace korvel::test
