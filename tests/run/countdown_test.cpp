#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "run/console_screens.h"
#include "support/fake_services.h"
#include "support/screen_reader.h"

namespace korvel::run {
namespace {

using test::ColorIs;
using test::TextAt;

constexpr int kRow = 15;

class CountdownTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ConsoleResetForTest(); }

  // Runs the countdown and notes every count that the prompt showed, in order.
  void RunCountdown() {
    services_.State().OnTimeRead = [this](test::FakeServicesState& s) {
      if (s.TimeReads == 1) return;  // the prompt is not drawn yet
      std::string count = TextAt(37, kRow, 2);
      if (shown_.empty() || shown_.back() != count) {
        shown_.push_back(count);
        readsAtLastChange_ = s.TimeReads;
      }
      if (onPoll_) onPoll_(s);
    };
    WaitForKeyOrTimeout();
  }

  static std::vector<std::string> FullCount() {
    std::vector<std::string> counts;
    for (int n = 60; n >= 0; --n)
      counts.push_back(n < 10 ? " " + std::to_string(n) : std::to_string(n));
    return counts;
  }

  // The waits of the beeps, without the pauses between polls.
  std::vector<uint32_t> BeepWaits() {
    std::vector<uint32_t> waits;
    for (uint32_t ms : services_.State().Delays)
      if (ms != 10) waits.push_back(ms);
    return waits;
  }

  test::FakeServices services_;
  std::vector<std::string> shown_;
  int readsAtLastChange_ = 0;
  std::function<void(test::FakeServicesState&)> onPoll_;
  std::vector<uint32_t> pausesBeforePoll_;
};

TEST_F(CountdownTest, DrawsThePromptOnRow15) {
  platform::ConsoleSetColor(13);
  services_.State().KeyWaiting = true;
  RunCountdown();
  EXPECT_EQ(TextAt(1, kRow, 48), "<Press any key to continue, or wait 60 seconds> ");
  EXPECT_TRUE(ColorIs(1, kRow, 36, 7));
  EXPECT_TRUE(ColorIs(37, kRow, 2, 3));
  EXPECT_TRUE(ColorIs(39, kRow, 10, 7));
  EXPECT_EQ(platform::ConsoleColor(), 7);
}

TEST_F(CountdownTest, CountsFrom60To0WithABeepPerTickWhateverTheClockSpeed) {
  // Each poll moves the clock on by this much; 1000 and more sees a new second at every poll.
  for (uint64_t msPerPoll : {7u, 250u, 1000u, 3000u, 61000u}) {
    SCOPED_TRACE(msPerPoll);
    services_.State() = test::FakeServicesState{};
    services_.State().MsPerTimeRead = msPerPoll;
    shown_.clear();
    RunCountdown();
    EXPECT_EQ(shown_, FullCount());
    EXPECT_EQ(services_.State().Tones, std::vector<uint16_t>(60, 440));
    EXPECT_EQ(BeepWaits(), std::vector<uint32_t>(60, 100));
    EXPECT_EQ(services_.State().NoSoundCalls, 60);
    // The wait ends at the poll that first finds 0 on the screen.
    EXPECT_EQ(services_.State().TimeReads, readsAtLastChange_);
    EXPECT_EQ(TextAt(37, kRow, 12), " 0 seconds> ");
    EXPECT_TRUE(ColorIs(37, kRow, 2, 3));
  }
}

// Between two polls the countdown sleeps 10 ms, so its minute costs next to no processor
// time; the clock here moves only by the waits.
TEST_F(CountdownTest, SleepsTenMillisecondsBetweenPolls) {
  onPoll_ = [this](test::FakeServicesState& s) {
    if (s.TimeReads > 2) pausesBeforePoll_.push_back(s.Delays.empty() ? 0 : s.Delays.back());
  };
  RunCountdown();
  EXPECT_EQ(shown_, FullCount());
  const test::FakeServicesState& s = services_.State();
  // Every poll but the last, which ends the countdown, is followed by one pause.
  const auto pauses = static_cast<int>(std::count(s.Delays.begin(), s.Delays.end(), 10u));
  EXPECT_EQ(pauses, s.TimeReads - 2);
  EXPECT_EQ(std::count(pausesBeforePoll_.begin(), pausesBeforePoll_.end(), 10u),
            static_cast<long>(pausesBeforePoll_.size()));
  // The minute took a minute of the clock, and at most the last beep and one pause more.
  const uint64_t elapsed = s.NowMs - 12 * 3600 * 1000;
  EXPECT_GE(elapsed, 60000u);
  EXPECT_LE(elapsed, 60110u);
}

TEST_F(CountdownTest, KeyWaitingBeforeThePromptEndsAtTheFirstPollWithoutABeep) {
  services_.State().KeyWaiting = true;
  RunCountdown();
  EXPECT_EQ(shown_, std::vector<std::string>{"60"});
  EXPECT_EQ(services_.State().TimeReads, 2);
  EXPECT_TRUE(services_.State().Tones.empty());
}

TEST_F(CountdownTest, KeyWaitingWhenTheFirstPollSeesANewSecondStillTicksOnce) {
  services_.State().KeyWaiting = true;
  services_.State().MsPerTimeRead = 1000;
  RunCountdown();
  EXPECT_EQ(TextAt(37, kRow, 2), "59");
  EXPECT_EQ(services_.State().Tones.size(), 1u);
}

// A key pressed during the count ends it at the poll that finds it; a pipe whose writer goes
// during the count ends it at the next poll, before that poll's tick. Either way the count
// stops where the poll that changed things left it.
TEST_F(CountdownTest, AKeyOrTheInputsEndDuringTheCountEndsIt) {
  for (bool key : {true, false}) {
    SCOPED_TRACE(key ? "a key" : "the input's end");
    services_.State() = test::FakeServicesState{};
    services_.State().MsPerTimeRead = 1000;  // a tick at every poll
    platform::ConsoleResetForTest();
    onPoll_ = [key](test::FakeServicesState& s) {
      if (s.TimeReads == 8) (key ? s.KeyWaiting : s.KeyInputEnded) = true;
    };
    RunCountdown();
    // Reads 2 to 8 are seven polls, each with a tick.
    EXPECT_EQ(TextAt(37, kRow, 2), "53");
    EXPECT_EQ(services_.State().TimeReads, 8);
    EXPECT_EQ(services_.State().Tones.size(), 7u);
  }
}

// Standard input at its end (a run started by a scheduler): no key can come, so the wait ends
// at its first poll, the prompt showing 60, with no beep and no pause, whatever the clock does.
TEST_F(CountdownTest, InputAtItsEndEndsTheWaitAtTheFirstPollWithoutABeep) {
  for (uint64_t msPerPoll : {0u, 1000u}) {
    SCOPED_TRACE(msPerPoll);
    services_.State() = test::FakeServicesState{};
    services_.State().KeyInputEnded = true;
    services_.State().MsPerTimeRead = msPerPoll;
    platform::ConsoleResetForTest();
    WaitForKeyOrTimeout();
    EXPECT_EQ(TextAt(1, kRow, 48), "<Press any key to continue, or wait 60 seconds> ");
    EXPECT_EQ(services_.State().KeyInputEndedCalls, 1);
    EXPECT_EQ(services_.State().TimeReads, 1) << "only the second seen before the prompt";
    EXPECT_TRUE(services_.State().Tones.empty());
    EXPECT_TRUE(services_.State().Delays.empty());
    EXPECT_EQ(platform::ConsoleColor(), 7);
  }
}

TEST_F(CountdownTest, WhileInputMayStillComeEveryPollAsksAgain) {
  RunCountdown();
  EXPECT_EQ(shown_, FullCount());
  // Each poll asks before it reads the clock; the first clock read comes before the prompt.
  EXPECT_EQ(services_.State().KeyInputEndedCalls, services_.State().TimeReads - 1);
}

TEST_F(CountdownTest, TickRewritesOnlyNineCellsAfterTheCount) {
  services_.State().MsPerTimeRead = 1000;
  onPoll_ = [](test::FakeServicesState& s) {
    if (s.TimeReads == 2) {
      platform::ConsoleGotoXY(48, kRow);
      platform::ConsoleWrite("#");
    }
    if (s.TimeReads == 3) s.KeyWaiting = true;
  };
  RunCountdown();
  EXPECT_EQ(TextAt(37, kRow, 12), "58 seconds>#");
}

}  // namespace
}  // namespace korvel::run
