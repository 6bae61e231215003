/*
 * Swaps the platform's service functions for fakes that read and count in one shared state. The
 * fakes are plain functions, so they reach that state through g_state, which lives from the
 * constructor to the destructor of FakeServices. A retry wait passes through the Delay in force,
 * by default FakeDelay, which records it and moves the clock that FakeGetTime reads.
 */
#include "support/fake_services.h"

#include <cassert>

namespace korvel::test {
namespace {

FakeServicesState* g_state = nullptr;

platform::DosDate FakeGetDate() {
  FakeServicesState& s = *g_state;
  ++s.DateReads;
  if (s.OnDateRead) s.OnDateRead(s);
  return s.Date;
}

platform::DosTime FakeGetTime() {
  FakeServicesState& s = *g_state;
  // The clock moves before the hook runs and the time is taken after it, so a change of NowMs in
  // the hook shows in this reading.
  s.NowMs += s.MsPerTimeRead;
  ++s.TimeReads;
  if (s.OnTimeRead) s.OnTimeRead(s);
  // Wraps at midnight and leaves Date as it is; 45296780 ms gives 12:34:56.78.
  uint64_t ms = s.NowMs % (24ull * 3600 * 1000);
  platform::DosTime t{};
  t.Hour = static_cast<uint8_t>(ms / 3600000);
  t.Minute = static_cast<uint8_t>(ms / 60000 % 60);
  t.Second = static_cast<uint8_t>(ms / 1000 % 60);
  t.Hundredths = static_cast<uint8_t>(ms / 10 % 100);
  return t;
}

void FakeDelay(uint32_t ms) {
  g_state->Delays.push_back(ms);
  g_state->NowMs += ms;
}

// A retry wait on the fake clock is a wait of its whole length, made through the Delay in
// force, so that tests count and replace the retry waits as they do every other wait.
void FakeWaitForRegion(uint16_t, uint32_t, uint32_t, uint32_t ms) {
  ++g_state->RegionWaits;
  platform::Services().Delay(ms);
}

void FakeWaitForOpen(std::string_view, uint8_t, bool, uint32_t ms) {
  ++g_state->OpenWaits;
  platform::Services().Delay(ms);
}

void FakeSound(uint16_t hz) { g_state->Tones.push_back(hz); }
void FakeNoSound() { ++g_state->NoSoundCalls; }
bool FakeKeyPressed() { return g_state->KeyWaiting; }
bool FakeKeyInputEnded() {
  ++g_state->KeyInputEndedCalls;
  return g_state->KeyInputEnded;
}

bool FakeShareCheck(uint8_t& status) {
  // An error gives the status with false; with ShareLoaded off the status is 0 and the call still
  // succeeds.
  if (g_state->ShareServiceError) {
    status = g_state->ShareStatus;
    return false;
  }
  status = g_state->ShareLoaded ? g_state->ShareStatus : 0;
  return true;
}

[[noreturn]] void FakeExit(int code) { throw ProgramExit{code}; }

}  // namespace

FakeServices::FakeServices() {
  assert(g_state == nullptr);
  g_state = new FakeServicesState();
  platform::SystemServices& s = platform::Services();
  s.GetDate = FakeGetDate;
  s.GetTime = FakeGetTime;
  s.Delay = FakeDelay;
  s.Sound = FakeSound;
  s.NoSound = FakeNoSound;
  s.KeyPressed = FakeKeyPressed;
  s.KeyInputEnded = FakeKeyInputEnded;
  s.ShareCheck = FakeShareCheck;
  s.WaitForRegion = FakeWaitForRegion;
  s.WaitForSharedRegion = FakeWaitForRegion;
  s.WaitForOpen = FakeWaitForOpen;
  s.Exit = FakeExit;
}

FakeServices::~FakeServices() {
  // The host's functions return first, so no fake is left in place when the state goes.
  platform::Services() = platform::HostServices();
  delete g_state;
  g_state = nullptr;
}

FakeServicesState& FakeServices::State() { return *g_state; }

FakeServicesState& FakeServicesInChild() {
  if (g_state == nullptr) new FakeServices();  // never destroyed: the child ends with it
  return *g_state;
}

}  // namespace korvel::test
