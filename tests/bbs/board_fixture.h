// A small board in a scratch directory for the data reader tests: the main path "BBS", the
// node path "BBS\NODE1", the fake clock (a waiting key ends every countdown at once, the
// program's end throws test::ProgramExit) and a fresh console to read back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "support/child_process.h"
#include "support/fake_services.h"
#include "support/open_handles.h"
#include "support/scratch_dir.h"
#include "support/screen_text.h"

namespace korvel::test {

inline constexpr std::string_view kMainPath = "BBS";
inline constexpr std::string_view kNodePath = "BBS\\NODE1";

class BoardTest : public ::testing::Test {
 protected:
  BoardTest() {
    services_.State().KeyWaiting = true;
    platform::ConsoleResetForTest();
  }

  FakeServicesState& Fake() { return services_.State(); }
  std::string At(std::string_view relative) const { return scratch_.At(relative); }

  ScratchDir scratch_;
  FakeServices services_;
};

// Runs the program's end (a ProgramExit) out of `body` and returns its code; -1 when the body
// returned instead.
template <typename Body>
int ExitCodeOf(Body&& body) {
  try {
    body();
  } catch (const ProgramExit& e) {
    return e.Code;
  }
  return -1;
}

// Args: DOS name, offset, length.
KORVEL_CHILD_BODY(HoldRegionUntilReleased) {
  platform::DosHandle handle = platform::kNoHandle;
  if (platform::DosOpen(args[0], platform::kAccessReadWrite | platform::kShareDenyNone, true,
                        handle) != 0)
    return 1;
  if (platform::DosLockRegion(handle, static_cast<uint32_t>(std::stoul(args[1])),
                              static_cast<uint32_t>(std::stoul(args[2]))) != 0)
    return 2;
  self.Signal();
  self.WaitForRelease();
  return 0;
}

// Another node: a second process that opens the file read-write, deny none, and holds a byte
// region locked until the test ends. Null when the child could not take the lock.
inline std::unique_ptr<ChildProcess> HoldRegionInOtherProcess(std::string dosName, uint32_t offset,
                                                              uint32_t length) {
  auto child = std::make_unique<ChildProcess>(ChildBodyCall{
      "HoldRegionUntilReleased", {dosName, std::to_string(offset), std::to_string(length)}});
  if (!child->WaitForSignal()) return nullptr;
  return child;
}

}  // namespace korvel::test
