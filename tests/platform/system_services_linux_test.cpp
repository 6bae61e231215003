/*
 * Runs the host's wait and key test in child processes and judges each by the child's exit code.
 * Signal handlers, interval timers and standard input belong to a whole process, so a child can
 * change them without disturbing the test runner. A key case replaces descriptor 0 first, then
 * asks for a key twice, and last reads the byte itself if one was put there.
 */
#include "platform/system_services.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "support/child_process.h"
#include "support/fake_services.h"

namespace korvel::platform {
namespace {

// Volatile, so the check after the wait reads what the handler wrote.
volatile sig_atomic_t g_alarms = 0;
void CountAlarm(int) { g_alarms = g_alarms + 1; }

// A signal that interrupts the wait does not cut it short.
TEST(SystemServices, DelayWaitsItsFullTimeThroughSignals) {
  test::ChildProcess child([](test::ChildProcess&) {
    struct sigaction action {};
    action.sa_handler = CountAlarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the sleep is interrupted
    sigaction(SIGALRM, &action, nullptr);
    struct itimerval timer {};
    timer.it_value.tv_usec = 20000;
    // Repeats every 20 ms, so a 300 ms wait is interrupted about 14 times, not just once.
    timer.it_interval.tv_usec = 20000;
    setitimer(ITIMER_REAL, &timer, nullptr);
    auto start = std::chrono::steady_clock::now();
    HostServices().Delay(300);
    auto waited = std::chrono::steady_clock::now() - start;
    // Without a signal the measured time would say nothing about interrupted waits.
    if (g_alarms == 0) return 2;
    return waited >= std::chrono::milliseconds(300) ? 0 : 1;
  });
  EXPECT_EQ(child.Wait(), 0) << "1: the wait ended early; 2: no signal came";
}

enum class Input { PipeWithByte, EmptyPipeAtEnd, EmptyPipeStillOpen, DevNull, Closed,
                   FileWithByte, FileAtEnd };

// Sets up the child's standard input; returns whether a byte 'k' is there to be read.
bool SetUpStandardInput(Input input) {
  int fds[2];
  switch (input) {
    case Input::PipeWithByte:
    case Input::EmptyPipeAtEnd:
    case Input::EmptyPipeStillOpen:
      // Setup failures exit with 90 to 93, apart from the codes the test body returns.
      if (pipe(fds) != 0) _exit(90);
      if (input == Input::PipeWithByte && write(fds[1], "k", 1) != 1) _exit(91);
      dup2(fds[0], STDIN_FILENO);
      close(fds[0]);
      // With no writer left, an empty pipe is at its end; a byte already written stays readable.
      if (input != Input::EmptyPipeStillOpen) close(fds[1]);
      return input == Input::PipeWithByte;
    case Input::DevNull:
      dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
      return false;
    case Input::Closed:
      close(STDIN_FILENO);
      return false;
    case Input::FileWithByte:
    case Input::FileAtEnd: {
      std::FILE* file = std::tmpfile();
      if (!file || std::fputs("k", file) < 0 || std::fflush(file) != 0) _exit(92);
      // After the flush the offset is 1: SEEK_SET returns to 0 and leaves one byte, SEEK_END
      // leaves none. The duplicated descriptor shares this offset.
      if (lseek(fileno(file), 0, input == Input::FileWithByte ? SEEK_SET : SEEK_END) < 0)
        _exit(93);
      dup2(fileno(file), STDIN_FILENO);
      return input == Input::FileWithByte;
    }
  }
  return false;
}

TEST(SystemServices, KeyPressedSeesOnlyUnreadInputAndLeavesItThere) {
  struct Case {
    const char* What;
    Input Stdin;
    bool Key;
  };
  const Case cases[] = {
      {"pipe holding a byte", Input::PipeWithByte, true},
      {"empty pipe closed at the writer end", Input::EmptyPipeAtEnd, false},
      {"empty pipe still open", Input::EmptyPipeStillOpen, false},
      {"/dev/null", Input::DevNull, false},
      {"closed standard input", Input::Closed, false},
      {"file with a byte left", Input::FileWithByte, true},
      {"file read to its end", Input::FileAtEnd, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    test::ChildProcess child([&](test::ChildProcess&) {
      bool byteThere = SetUpStandardInput(c.Stdin);
      bool first = HostServices().KeyPressed();
      // A test that consumed the only byte would answer true, then false.
      bool second = HostServices().KeyPressed();
      if (first != second) return 3;
      if (byteThere) {
        char key = 0;
        if (read(STDIN_FILENO, &key, 1) != 1 || key != 'k') return 4;  // the key was taken
      }
      return first ? 1 : 0;
    });
    EXPECT_EQ(child.Wait(), c.Key ? 1 : 0) << "3: answers differ; 4: the key was read";
  }
}

}  // namespace
}  // namespace korvel::platform
