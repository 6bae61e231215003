#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/system_services.h"
#include "support/child_process.h"
#include "support/fake_services.h"

namespace korvel::platform {
namespace {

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
    timer.it_interval.tv_usec = 20000;
    setitimer(ITIMER_REAL, &timer, nullptr);
    auto start = std::chrono::steady_clock::now();
    HostServices().Delay(300);
    auto waited = std::chrono::steady_clock::now() - start;
    if (g_alarms == 0) return 2;
    return waited >= std::chrono::milliseconds(300) ? 0 : 1;
  });
  EXPECT_EQ(child.Wait(), 0) << "1: the wait ended early; 2: no signal came";
}

enum class Input {
  PipeWithByte,
  PipeWithByteWriterGone,
  EmptyPipeAtEnd,
  EmptyPipeStillOpen,
  DevNull,
  Closed,
  FileWithByte,
  FileAtEnd,
  Terminal,
  TerminalWithKey
};

// Sets up the child's standard input; returns whether a byte 'k' is there to be read.
bool SetUpStandardInput(Input input) {
  int fds[2];
  switch (input) {
    case Input::PipeWithByte:
    case Input::PipeWithByteWriterGone:
    case Input::EmptyPipeAtEnd:
    case Input::EmptyPipeStillOpen: {
      const bool byte = input == Input::PipeWithByte || input == Input::PipeWithByteWriterGone;
      if (pipe(fds) != 0) _exit(90);
      if (byte && write(fds[1], "k", 1) != 1) _exit(91);
      dup2(fds[0], STDIN_FILENO);
      close(fds[0]);
      // The write end of an open pipe stays open in this process, which only ends later.
      if (input != Input::EmptyPipeStillOpen && input != Input::PipeWithByte) close(fds[1]);
      return byte;
    }
    case Input::Terminal:
    case Input::TerminalWithKey: {
      // The child's own terminal; its other side stays open here, as a terminal window would.
      int primary = -1, secondary = -1;
      if (openpty(&primary, &secondary, nullptr, nullptr, nullptr) != 0) _exit(94);
      // A whole line, as the terminal is left in its line mode here.
      if (input == Input::TerminalWithKey && write(primary, "k\n", 2) != 2) _exit(95);
      dup2(secondary, STDIN_FILENO);
      close(secondary);
      return input == Input::TerminalWithKey;
    }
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
      if (lseek(fileno(file), 0, input == Input::FileWithByte ? SEEK_SET : SEEK_END) < 0) _exit(93);
      dup2(fileno(file), STDIN_FILENO);
      return input == Input::FileWithByte;
    }
  }
  return false;
}

// Both key tests on real standard inputs: a key is a byte waiting, and the input has ended when
// no byte can come from it any more; neither test reads anything.
TEST(SystemServices, KeyTestsSeeUnreadInputAndItsEndAndLeaveItThere) {
  struct Case {
    const char* What;
    Input Stdin;
    bool Key;
    bool Ended;
  };
  const Case cases[] = {
      {"pipe holding a byte", Input::PipeWithByte, true, false},
      {"pipe holding a byte, its writer gone", Input::PipeWithByteWriterGone, true, false},
      {"empty pipe closed at the writer end", Input::EmptyPipeAtEnd, false, true},
      {"empty pipe still open", Input::EmptyPipeStillOpen, false, false},
      {"/dev/null", Input::DevNull, false, true},
      {"closed standard input", Input::Closed, false, true},
      {"file with a byte left", Input::FileWithByte, true, false},
      {"file read to its end", Input::FileAtEnd, false, true},
      {"terminal", Input::Terminal, false, false},
      {"terminal with a key typed", Input::TerminalWithKey, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    test::ChildProcess child([&](test::ChildProcess&) {
      bool byteThere = SetUpStandardInput(c.Stdin);
      // A terminal's byte reaches the input a moment after it is typed.
      for (int i = 0; i < 200 && byteThere && !HostServices().KeyPressed(); ++i) usleep(5000);
      bool key = HostServices().KeyPressed();
      bool ended = HostServices().KeyInputEnded();
      if (key != HostServices().KeyPressed() || ended != HostServices().KeyInputEnded()) return 3;
      if (byteThere) {
        char typed = 0;
        if (read(STDIN_FILENO, &typed, 1) != 1 || typed != 'k') return 4;  // the key was taken
      }
      return (key ? 1 : 0) | (ended ? 8 : 0);
    });
    EXPECT_EQ(child.Wait(), (c.Key ? 1 : 0) | (c.Ended ? 8 : 0))
        << "1: a key; 8: the input ended; 3: answers differ; 4: the key was read";
  }
}

}  // namespace
}  // namespace korvel::platform
