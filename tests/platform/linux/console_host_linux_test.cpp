// The console on the host: the transcript when standard output is a pipe, and the
// drawing, input mode and its restore on a pseudo-terminal. Each scene runs in a child
// process, as the program would, and ends the way the program ends.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/system_services.h"
#include "support/child_process.h"

namespace korvel::platform {
namespace {

struct PipeRun {
  std::string Output;
  int Code;
};

// Ends at end of file, which a pipe reaches only when every copy of its write end is closed.
std::string ReadAll(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

// Runs a scene (a body that ends the program) in a child whose standard output is a pipe. The
// child is the test program started afresh, so its console is set up as the program's is.
PipeRun RunWithOutputToPipe(const test::ChildBodyCall& scene) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  std::fflush(nullptr);
  test::ChildProcess child([&](test::ChildProcess&) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    test::RunBodyAfresh(scene);
    return 99;  // never reached
  });
  close(fds[1]);
  PipeRun run{ReadAll(fds[0]), 0};
  close(fds[0]);
  run.Code = child.Wait();
  return run;
}

void ShowAScreen() {
  ConsoleClear();
  ConsoleSetColor(14);
  ConsoleGotoXY(19, 1);
  ConsoleWrite("Door Usage \xB3 Report   ");
  ConsoleSetColor(7);
  ConsoleGotoXY(1, 5);
  ConsoleWrite("Please check");
  Sound(440);
  NoSound();
  ConsoleGotoXY(1, 15);
  ConsoleWrite("wait 60 seconds>");
  ConsoleWritePlainText();  // before the countdown
  // Overwrites the 60 in columns 6 and 7. Only this row differs from the first dump, so the one at
  // the program's end writes "wait  0 seconds>" and nothing else.
  ConsoleGotoXY(6, 15);
  ConsoleWrite(" 0");
}

// Args: "Exit" (ends with Exit(3)) or "return" (as a return from main does, with 0).
KORVEL_CHILD_BODY(ShowAScreenAndEnd) {
  ShowAScreen();
  if (args.at(0) == "Exit") Exit(3);
  std::exit(0);
}

TEST(ConsolePlainText, TheTextsGoOutAsLinesInOrderAndTheCountdownOnce) {
  struct Case {
    const char* What;
    const char* End;
    int Code;
  };
  const Case cases[] = {
      {"Exit", "Exit", 3},
      {"return from main", "return", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    PipeRun run = RunWithOutputToPipe({"ShowAScreenAndEnd", {c.End}});
    EXPECT_EQ(run.Code, c.Code);
    EXPECT_EQ(run.Output,
              "Door Usage │ Report\n"
              "Please check\n"
              "wait 60 seconds>\n");
    EXPECT_EQ(run.Output.find('\x1b'), std::string::npos) << "no escape sequence";
    EXPECT_EQ(run.Output.find('\a'), std::string::npos) << "no bell";
  }
}

KORVEL_CHILD_BODY(PlainLineBeforeTheEnd) {
  ConsoleWrite("screen");
  std::printf("Runtime error 2\n");
  Exit(2);
}

TEST(ConsolePlainText, APlainLineWrittenBeforeTheEndComesFirst) {
  PipeRun run = RunWithOutputToPipe({"PlainLineBeforeTheEnd", {}});
  EXPECT_EQ(run.Output, "Runtime error 2\nscreen\n");
  EXPECT_EQ(run.Code, 2);
}

// A log that is read while the run goes on shows each line as soon as it is finished.
KORVEL_CHILD_BODY(TwoLinesAndAPlainOne) {
  ConsoleWrite("first");
  ConsoleNewLine();
  ConsoleWrite("second");
  std::printf("plain\n");
  Exit(0);
}

TEST(ConsolePlainText, ALineGoesOutAsSoonAsTheNextTextIsWrittenElsewhere) {
  PipeRun run = RunWithOutputToPipe({"TwoLinesAndAPlainOne", {}});
  EXPECT_EQ(run.Output, "first\nplain\nsecond\n");
}

// Args: "clear" to clear the window first.
KORVEL_CHILD_BODY(ShowNothing) {
  if (!args.empty() && args[0] == "clear") ConsoleClear();
  Exit(0);
}

TEST(ConsolePlainText, AProgramThatShowsNothingWritesNothing) {
  PipeRun run = RunWithOutputToPipe({"ShowNothing", {}});
  EXPECT_EQ(run.Output, "");
  PipeRun cleared = RunWithOutputToPipe({"ShowNothing", {"clear"}});
  EXPECT_EQ(cleared.Output, "");
}

// On a pseudo-terminal of 100 x 30 (or the given size): a scene runs in a grandchild, the
// test program started afresh; the child in between reports afterwards whether the terminal's mode
// is as it was before the scene, how the scene ended and the most memory it held.
struct TerminalRun {
  std::string Output;
  // False when the scene had to be given up after 20 seconds.
  bool Finished;
  long MaxResidentKiB = -1;
};

struct TerminalSize {
  uint16_t Columns = 100;
  uint16_t Rows = 30;
};

TerminalRun RunOnTerminal(const test::ChildBodyCall& scene,
                          const std::function<void(int, const std::string&)>& typist = {},
                          TerminalSize terminal = {}) {
  struct winsize size {};
  size.ws_col = terminal.Columns;
  size.ws_row = terminal.Rows;
  std::fflush(nullptr);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty");
  if (pid == 0) {
    struct termios before {};
    tcgetattr(STDIN_FILENO, &before);
    pid_t scenePid = fork();
    if (scenePid == 0) test::RunBodyAfresh(scene);
    int status = 0;
    struct rusage usage {};
    wait4(scenePid, &status, 0, &usage);
    struct termios after {};
    tcgetattr(STDIN_FILENO, &after);
    const tcflag_t watched = ICANON | ECHO;
    bool same = (after.c_lflag & watched) == (before.c_lflag & watched) &&
                after.c_cc[VMIN] == before.c_cc[VMIN] && after.c_cc[VTIME] == before.c_cc[VTIME];
    dprintf(STDOUT_FILENO, "{%ld KiB}[%s %s %d]", usage.ru_maxrss, same ? "restored" : "changed",
            WIFSIGNALED(status) ? "signal" : "exit",
            WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    _exit(0);
  }
  TerminalRun run{"", false};
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < giveUp) {
    struct pollfd p {
      master, POLLIN, 0
    };
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) {  // EIO: every holder of the terminal has ended
      run.Finished = true;
      break;
    }
    run.Output.append(buffer, static_cast<size_t>(n));
    if (typist) typist(master, run.Output);
  }
  close(master);
  if (!run.Finished) kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  size_t open = run.Output.rfind('{');
  size_t close = run.Output.find(" KiB}", open);
  if (open != std::string::npos && close != std::string::npos) {
    run.MaxResidentKiB = std::stol(run.Output.substr(open + 1));
    run.Output.erase(open, close + 5 - open);
  }
  return run;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

KORVEL_CHILD_BODY(DrawOnTheTerminal) {
  ConsoleClear();
  ConsoleSetColor(14);
  ConsoleGotoXY(3, 2);
  ConsoleWrite("\xC4Z");
  ConsoleSetColor(3);
  ConsoleWrite(std::to_string(ConsoleWidth()) + "x" + std::to_string(ConsoleHeight()));
  struct termios mode {};
  tcgetattr(STDIN_FILENO, &mode);
  ConsoleWrite((mode.c_lflag & (ICANON | ECHO)) == 0 ? "<raw>" : "<cooked>");
  Sound(440);
  NoSound();
  ConsoleGotoXY(99, 3);
  ConsoleWrite("ab");  // the last column: on at row 4 by an explicit move
  ConsoleWrite("c");
  ConsoleGotoXY(1, 30);
  ConsoleNewLine();         // the bottom row: the terminal scrolls
  ConsoleWritePlainText();  // nothing on a terminal
  Exit(5);
}

TEST(ConsoleTerminal, DrawsEachOperationAndRestoresTheTerminalOnExit) {
  TerminalRun run = RunOnTerminal({"DrawOnTheTerminal", {}});
  ASSERT_TRUE(run.Finished);
  const std::string& out = run.Output;
  EXPECT_TRUE(Contains(out, "\x1b[2J")) << "cleared";
  EXPECT_TRUE(Contains(out, "\x1b[2;3H\x1b[0;1;33m─Z")) << "yellow box line, as UTF-8";
  EXPECT_TRUE(Contains(out, "\x1b[0;36m100x30")) << "cyan, and the terminal's size";
  EXPECT_TRUE(Contains(out, "<raw>")) << "non-canonical, no echo while running";
  EXPECT_TRUE(Contains(out, "\a")) << "the tone rings the bell";
  EXPECT_TRUE(Contains(out, "\x1b[3;99H\x1b[0;36mab\x1b[4;1H\x1b[0;36mc")) << "wrapped";
  EXPECT_TRUE(Contains(out, "\x1b[30;1H\r\n") || Contains(out, "\x1b[30;1H\n")) << "scrolled";
  EXPECT_EQ(out.find("100x30"), out.rfind("100x30")) << "no dump after the drawing";
  EXPECT_TRUE(out.ends_with("\x1b[0m[restored exit 5]")) << out;
}

// Args: the signal's number.
KORVEL_CHILD_BODY(WriteAndRaise) {
  ConsoleWrite("x");
  raise(std::stoi(args.at(0)));
  _exit(97);
}

TEST(ConsoleTerminal, AFatalSignalRestoresTheTerminalAndStillEndsTheProgram) {
  struct Case {
    const char* What;
    int Signal;
  };
  const Case cases[] = {{"SIGTERM", SIGTERM},   {"SIGINT", SIGINT},    {"SIGHUP", SIGHUP},
                        {"SIGQUIT", SIGQUIT},   {"SIGUSR1", SIGUSR1},  {"SIGUSR2", SIGUSR2},
                        {"SIGALRM", SIGALRM},   {"SIGXCPU", SIGXCPU},  {"SIGVTALRM", SIGVTALRM},
                        {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TerminalRun run = RunOnTerminal({"WriteAndRaise", {std::to_string(c.Signal)}});
    ASSERT_TRUE(run.Finished);
    EXPECT_TRUE(run.Output.ends_with("[restored signal " + std::to_string(c.Signal) + "]"))
        << run.Output;
  }
}

// A terminal of any size costs at most a window of 255 x 255 cells; a scroll of that window
// scrolls only its rows of a taller terminal.
KORVEL_CHILD_BODY(SizeAndScroll) {
  ConsoleClear();
  ConsoleWrite(std::to_string(ConsoleWidth()) + "x" + std::to_string(ConsoleHeight()));
  ConsoleGotoXY(1, ConsoleHeight());
  ConsoleNewLine();
  Exit(0);
}

TEST(ConsoleTerminal, AHugeTerminalGetsABoundedWindow) {
  TerminalRun run = RunOnTerminal({"SizeAndScroll", {}}, {}, TerminalSize{65535, 65535});
  ASSERT_TRUE(run.Finished);
  const std::string& out = run.Output;
  EXPECT_TRUE(Contains(out, "255x255")) << out;
  const size_t scroll = out.find("\x1b[1;255r\x1b[255;1H");
  ASSERT_NE(scroll, std::string::npos) << "scrolled the window's rows";
  EXPECT_NE(out.find("\n\x1b[r", scroll), std::string::npos) << "and gave the terminal back";
  EXPECT_TRUE(out.ends_with("[restored exit 0]")) << out;
  EXPECT_GT(run.MaxResidentKiB, 0);
  EXPECT_LT(run.MaxResidentKiB, 256 * 1024) << "far below the 8 GiB of a window that size";
}

KORVEL_CHILD_BODY(WaitForAKey) {
  ConsoleWrite(KeyPressed() ? "early " : "ready ");
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!KeyPressed() && std::chrono::steady_clock::now() < giveUp) Delay(5);
  if (!KeyPressed()) Exit(1);
  ConsoleWrite("seen ");
  char key = 0;
  ConsoleWrite(read(STDIN_FILENO, &key, 1) == 1 && key == 'q' ? "still-there " : "gone ");
  Exit(0);
}

TEST(ConsoleTerminal, AKeyIsSeenWithoutEnterAndNotEchoedNorRead) {
  TerminalRun run = RunOnTerminal({"WaitForAKey", {}},
                                  [sent = false](int master, const std::string& seen) mutable {
                                    if (!sent && Contains(seen, "ready ")) {
                                      sent = true;
                                      if (write(master, "q", 1) != 1)
                                        ADD_FAILURE() << "cannot type";
                                    }
                                  });
  ASSERT_TRUE(run.Finished);
  const std::string& out = run.Output;
  size_t ready = out.find("ready ");
  size_t seen = out.find("seen ");
  ASSERT_NE(ready, std::string::npos) << out;
  ASSERT_NE(seen, std::string::npos) << out;
  EXPECT_EQ(out.find('q', ready), std::string::npos) << "echoed";
  EXPECT_TRUE(Contains(out, "still-there ")) << out;
  EXPECT_TRUE(out.ends_with("[restored exit 0]")) << out;
}

}  // namespace
}  // namespace korvel::platform
