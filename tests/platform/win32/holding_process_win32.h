// A real second process for the Windows file services' tests that holds a file open, and a
// region of it locked, until it is released.
#pragma once
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "support/child_process.h"

// Not in an anonymous namespace: the test files that include it share the one body.
namespace korvel::platform::holding {

using test::ChildBodyCall;
using test::ChildProcess;

// Args: name, open-mode byte, then optionally a region offset and length to lock. Signals '!'
// when it holds the file (and the region), 'x' with the DOS code's low byte after it when
// refused; holds until released.
KORVEL_CHILD_BODY(HoldOpenBody) {
  DosHandle handle = kNoHandle;
  uint16_t code = DosOpen(args[0], static_cast<uint8_t>(std::stoi(args[1])), true, handle);
  if (code == kDosOk && args.size() > 3)
    code = DosLockRegion(handle, static_cast<uint32_t>(std::stoul(args[2])),
                         static_cast<uint32_t>(std::stoul(args[3])));
  if (code != kDosOk) {
    self.Signal('x');
    return code;
  }
  self.Signal('!');
  self.WaitForRelease();
  DosClose(handle);
  return 0;
}

inline ChildBodyCall HoldOpen(const std::string& name, uint8_t mode) {
  return {"HoldOpenBody", {name, std::to_string(mode)}};
}

inline ChildBodyCall HoldLocked(const std::string& name, uint8_t mode, uint32_t offset,
                                uint32_t length) {
  return {"HoldOpenBody",
          {name, std::to_string(mode), std::to_string(offset), std::to_string(length)}};
}

inline bool Holds(ChildProcess& child) {
  char tag = 0;
  return child.WaitForSignal(&tag) && tag == '!';
}

}  // namespace korvel::platform::holding
