// A controllable clock, speaker, keyboard and program end for in-process tests. While a
// FakeServices lives, Delay advances a virtual clock instead of sleeping (and so does every
// retry wait on a busy region or file, through Delay, for its whole length), the date and
// time come from that clock, tones and waits are counted, and platform::Exit throws ProgramExit
// so a test can see the exit code. The destructor restores the host's services.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/system_services.h"

namespace korvel::test {

struct ProgramExit {
  int Code;
};

struct FakeServicesState {
  platform::DosDate Date{2026, 12, 22, 2};
  // Virtual milliseconds since midnight; GetTime and Delay work on it.
  uint64_t NowMs = 12 * 3600 * 1000;
  // Added to the clock at every GetTime call, so a polling loop moves on without Delay.
  uint64_t MsPerTimeRead = 0;
  bool KeyWaiting = false;
  // Standard input at its end: no key can come (a run with nobody at the screen).
  bool KeyInputEnded = false;
  int KeyInputEndedCalls = 0;
  bool ShareLoaded = true;
  bool ShareServiceError = false;
  uint8_t ShareStatus = 0xFF;
  std::vector<uint32_t> Delays;  // every Delay call
  int RegionWaits = 0;           // retry waits on a busy region (each also a Delay)
  int OpenWaits = 0;             // retry waits on a busy file (each also a Delay)
  std::vector<uint16_t> Tones;   // every Sound call
  int NoSoundCalls = 0;
  int TimeReads = 0;
  // Called before each GetTime returns; a test may change the state from here.
  std::function<void(FakeServicesState&)> OnTimeRead;
  int DateReads = 0;
  // Called before each GetDate returns; a test may change the state (or files) from here.
  std::function<void(FakeServicesState&)> OnDateRead;
};

// The one-second retry waits that the fake clock has seen.
inline int OneSecondWaits(const FakeServicesState& state) {
  int count = 0;
  for (uint32_t ms : state.Delays) count += ms == 1000 ? 1 : 0;
  return count;
}

// In a second process's body: the fake clock, as a FakeServices of the test has it, so the
// body records the same dates. A forked child has the test's own already and keeps it; a child
// started afresh (Windows) gets a new one with the defaults, which lives until it ends.
FakeServicesState& FakeServicesInChild();

class FakeServices {
 public:
  FakeServices();
  ~FakeServices();
  FakeServices(const FakeServices&) = delete;
  FakeServices& operator=(const FakeServices&) = delete;

  FakeServicesState& State();
};

}  // namespace korvel::test
