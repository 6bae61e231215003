// The host call watch in a process of its own (a death test): a call that does not answer
// ends the process with exit code 1 after its report; calls that return leave it running.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/host_call_watch.h"

namespace korvel::platform {
namespace {

void ReportToStderr(std::string_view what) {
  std::fprintf(stderr, "no answer: %.*s\n", static_cast<int>(what.size()), what.data());
}

// A read that nothing answers: a pipe whose writer never writes.
void ReadThatNeverReturns() {
  int ends[2];
  if (pipe(ends) != 0) return;
  char byte;
  while (read(ends[0], &byte, 1) != 0) {
  }
}

TEST(HostCallWatchDeathTest, ACallThatDoesNotAnswerEndsTheProcessNamingItsFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartHostCallWatch(100, ReportToStderr);
        WatchedHostCall outer("NODE.DAT");
        {
          WatchedHostCall inner("");  // a read through the open of the named file
          ReadThatNeverReturns();
        }
      },
      testing::ExitedWithCode(1), "no answer: NODE.DAT");
}

TEST(HostCallWatchDeathTest, CallsThatReturnLeaveTheProcessRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartHostCallWatch(50, ReportToStderr);
        for (int i = 0; i < 100; ++i) {
          WatchedHostCall call("KORVEL.DAT");
        }
        // Longer than the limit with nothing armed.
        usleep(200 * 1000);
        std::fprintf(stderr, "still running\n");
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "still running");
}

}  // namespace
}  // namespace korvel::platform
