// What the shared file access tests have in common: a scratch directory as the current
// directory, the fake clock (every one-second retry wait is counted, not slept), a clean
// I/O result and the program-wide open-mode byte put back afterwards, and second processes
// that hold a file open or a region locked the way another node would.
#pragma once
#include <gtest/gtest.h>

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

// Holds for the holder bodies below: until released, or for `holdMs` of real time.
inline void HoldFor(ChildProcess& self, uint32_t holdMs) {
  if (holdMs > 0) {
    platform::HostServices().Delay(holdMs);
  } else {
    self.WaitForRelease();
  }
}

// Args: DOS name, open-mode byte, hold time in ms (0: until released).
KORVEL_CHILD_BODY(HoldFileBody) {
  const uint32_t holdMs = static_cast<uint32_t>(std::stoul(args[2]));
  platform::DosHandle handle = platform::kNoHandle;
  if (platform::DosOpen(args[0], static_cast<uint8_t>(std::stoi(args[1])), true, handle) != 0) {
    self.Signal('x');
    return 1;
  }
  self.Signal('!');
  HoldFor(self, holdMs);
  platform::DosClose(handle);
  self.Signal('c');
  if (holdMs > 0) self.WaitForRelease();
  return 0;
}

// A second process that opens `dosName` with a sharing open-mode byte, signals '!' once it
// holds the file, and keeps it until released (or, with `holdMs`, until that much real time
// has passed), then closes it and signals 'c'. It signals 'x' when the open is refused.
inline ChildBodyCall HoldFile(std::string dosName, uint8_t openMode, uint32_t holdMs = 0) {
  return {"HoldFileBody", {dosName, std::to_string(openMode), std::to_string(holdMs)}};
}

// Args: DOS name, offset, length, hold time in ms (0: until released), and "shared" for a
// shared lock.
KORVEL_CHILD_BODY(HoldRegionBody) {
  const uint32_t offset = static_cast<uint32_t>(std::stoul(args[1]));
  const uint32_t length = static_cast<uint32_t>(std::stoul(args[2]));
  const uint32_t holdMs = static_cast<uint32_t>(std::stoul(args[3]));
  platform::DosHandle handle = platform::kNoHandle;
  if (platform::DosOpen(args[0], platform::kAccessReadWrite | platform::kShareDenyNone, true,
                        handle) != 0 ||
      (args.size() > 4 && args[4] == "shared"
           ? platform::DosLockRegionShared(handle, offset, length)
           : platform::DosLockRegion(handle, offset, length)) != 0) {
    self.Signal('x');
    return 1;
  }
  self.Signal('!');
  HoldFor(self, holdMs);
  platform::DosUnlockRegion(handle, offset, length);
  platform::DosClose(handle);
  self.Signal('c');
  if (holdMs > 0) self.WaitForRelease();
  return 0;
}

// A second process that opens `dosName` deny-none and locks a region of it, like another node
// around a record transfer; signals and timing as for HoldFile.
inline ChildBodyCall HoldRegion(std::string dosName, uint32_t offset, uint32_t length,
                                uint32_t holdMs = 0) {
  return {"HoldRegionBody",
          {dosName, std::to_string(offset), std::to_string(length), std::to_string(holdMs)}};
}
// The same with a shared lock of the region.
inline ChildBodyCall HoldRegionShared(std::string dosName, uint32_t offset, uint32_t length,
                                      uint32_t holdMs = 0) {
  return {
      "HoldRegionBody",
      {dosName, std::to_string(offset), std::to_string(length), std::to_string(holdMs), "shared"}};
}

// Waits for a holder's first signal; true when it holds what it was asked to.
inline bool Holds(ChildProcess& child) {
  char tag = 0;
  return child.WaitForSignal(&tag) && tag == '!';
}

// Args: DOS name, offset, length, 1 for a shared open.
KORVEL_CHILD_BODY(ProbeLockBody) {
  platform::DosHandle handle = platform::kNoHandle;
  if (platform::DosOpen(args[0], platform::kAccessReadWrite | platform::kShareDenyNone,
                        args[3] == "1", handle) != 0)
    return 255;
  return static_cast<int>(platform::DosLockRegion(handle,
                                                  static_cast<uint32_t>(std::stoul(args[1])),
                                                  static_cast<uint32_t>(std::stoul(args[2]))));
}

// Asks a fresh second process whether it could lock the region right now (one attempt
// through an open for reading and writing, deny none, or a plain open when not `shared`);
// gives the DOS code of that attempt, 255 when the probe could not open the file.
inline uint16_t ProbeLock(const std::string& dosName, uint32_t offset, uint32_t length,
                          bool shared = true) {
  ChildProcess probe(
      ChildBodyCall{"ProbeLockBody",
                    {dosName, std::to_string(offset), std::to_string(length), shared ? "1" : "0"}});
  return static_cast<uint16_t>(probe.Wait());
}

}  // namespace korvel::test
