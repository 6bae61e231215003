/*
 * Times a series of refused attempts and speaks of it at most twice. The caller keeps one LongWait
 * per series, hands it to NoteRefusal after each refusal and to EndWait at the close; Said joins
 * the two, so a wait never announced also ends silently.
 */
#include "share/long_wait.h"

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/error_line.h"
#include "platform/file_failure.h"
#include "platform/system_services.h"

namespace korvel::share {
namespace {

constexpr uint32_t kDayMs = 24u * 3600u * 1000u;
// Of the name a holder gave itself, this much is shown.
constexpr std::size_t kHolderNameShown = 32;

uint32_t NowMs() {
  const platform::DosTime t = platform::GetTime();
  return ((t.Hour * 60u + t.Minute) * 60u + t.Second) * 1000u + t.Hundredths * 10u;
}

// Since the first refusal, across midnight too.
uint32_t WaitedMs(const LongWait& wait) { return (NowMs() + kDayMs - wait.StartMs) % kDayMs; }

std::string Seconds(uint32_t ms) {
  char text[32];
  // Tenths are cut, not rounded: 2,480 ms reads "2.4 seconds".
  std::snprintf(text, sizeof text, "%u.%u seconds", ms / 1000u, ms % 1000u / 100u);
  return text;
}

std::string HolderText(const platform::HeldBy& held) {
  if (!held.Busy || held.HolderPid == 0) return {};
  std::string text = ", by process " + std::to_string(held.HolderPid);
  if (!held.HolderName.empty()) text += " \"" + held.HolderName.substr(0, kHolderNameShown) + "\"";
  return text;
}

// The same words on standard error and, with a capital, in the transcript.
void Say(std::string text) {
  platform::WriteErrorLine("korvel: warning: " + text);
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  platform::ConsoleNote(text);
}

}  // namespace

void NoteRefusal(LongWait& wait, const std::function<platform::HeldBy()>& holder) {
  // The first refusal only starts the clock, so an announcement needs at least a second one.
  if (!wait.Started) {
    wait.Started = true;
    wait.StartMs = NowMs();
    return;
  }
  if (wait.Said || WaitedMs(wait) < kSayWaitAfterMs) return;
  wait.Said = true;
  const platform::FileFailure failure = platform::LastFileFailure();
  // Kept for EndWait, because a later failure may by then have replaced the last one.
  wait.HostPath = failure.HostPath;
  Say("waiting for " + failure.HostPath + ": " + failure.Reason +
      (holder ? HolderText(holder()) : std::string()));
}

void EndWait(const LongWait& wait, bool taken) {
  if (!wait.Said) return;
  const std::string waited = Seconds(WaitedMs(wait));
  Say(taken ? "waited " + waited + " for " + wait.HostPath
            : "gave up waiting for " + wait.HostPath + " after " + waited);
}

}  // namespace korvel::share
