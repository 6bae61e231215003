// The probe process: the bytes the child writes reach this process's standard output and
// error unchanged, its exit code comes back unchanged however it ends, and a child that has
// told its end but stays in a call neither holds this process nor keeps its output open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/probe_process.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

// Every byte value, and more than a pipe holds, so the relay has to go on while the child
// writes.
std::string AllByteValues() {
  std::string bytes;
  for (int round = 0; round < 400; ++round)
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// Points standard output and error at the given descriptors while it lives.
class Redirected {
 public:
  Redirected(int out, int err) {
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = dup(STDOUT_FILENO);
    savedErr_ = dup(STDERR_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
  }
  ~Redirected() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut_, STDOUT_FILENO);
    dup2(savedErr_, STDERR_FILENO);
    close(savedOut_);
    close(savedErr_);
  }
  Redirected(const Redirected&) = delete;
  Redirected& operator=(const Redirected&) = delete;

 private:
  int savedOut_;
  int savedErr_;
};

struct Outcome {
  int Code;
  std::string Out;
  std::string Err;
};

Outcome RunWithFiles(const test::ScratchDir& dir, const std::function<int()>& probes) {
  const std::string outPath = dir.At("OUT"), errPath = dir.At("ERR");
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int code = -1;
  {
    Redirected redirected(out, err);
    code = RunInProbeProcess(probes);
  }
  close(out);
  close(err);
  return {code, test::ReadFile(outPath), test::ReadFile(errPath)};
}

TEST(ProbeProcessTest, OutputAndExitCodePassThroughUnchanged) {
  const std::string bytes = AllByteValues();
  struct Case {
    const char* What;
    std::function<int()> Probes;
    int Code;
    std::string Out;
    std::string Err;
  };
  const Case cases[] = {
      {"a report through stdio, exit code 0",
       [&] {
         std::fwrite(bytes.data(), 1, bytes.size(), stdout);
         std::fputs("a line on standard error\n", stderr);
         return 0;
       },
       0, bytes, "a line on standard error\n"},
      // Left in stdio's buffer when the probes return: it must still be written.
      {"an unfinished line, exit code 2",
       [] {
         std::fputs("result: no newline", stdout);
         return 2;
       },
       2, "result: no newline", ""},
      {"written past stdio, exit code 1",
       [] {
         const char line[] = "raw\n";
         return write(STDOUT_FILENO, line, sizeof line - 1) == 4 ? 1 : 0;
       },
       1, "raw\n", ""},
      // An end that bypasses the return: the exit status is waited for.
      {"the process ends by exit()",
       [] {
         std::fputs("partial\n", stdout);
         std::exit(2);
         return 0;
       },
       2, "partial\n", ""},
      {"the process ends by a signal",
       [] {
         std::fputs("before\n", stdout);
         std::fflush(stdout);
         raise(SIGKILL);
         return 0;
       },
       128 + SIGKILL, "before\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    test::ScratchDir dir;
    const Outcome outcome = RunWithFiles(dir, c.Probes);
    EXPECT_EQ(c.Code, outcome.Code);
    EXPECT_EQ(c.Out, outcome.Out);
    EXPECT_EQ(c.Err, outcome.Err);
    EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG)) << "an ended child was left unreaped";
  }
}

TEST(ProbeProcessTest, AReportThatCannotBeWrittenGivesExitCode1) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const int null = open("/dev/null", O_WRONLY);
  int code = -1;
  {
    Redirected redirected(full, null);
    code = RunInProbeProcess([] {
      std::fputs("result: a run would complete (exit code 0)\n", stdout);
      return 0;
    });
  }
  close(full);
  close(null);
  EXPECT_EQ(1, code);
}

// A pipe read that nothing answers stands for a call that waits in the kernel: the child
// does not end, so only the code it tells lets this process go. A hang guard ends it after
// half a minute, which a process that waits for it shows as exit code 142.
void WaitForever() {
  alarm(30);
  int ends[2];
  if (pipe(ends) != 0) std::_Exit(9);
  char byte;
  while (read(ends[0], &byte, 1) != 0) {
  }
  std::_Exit(9);
}

TEST(ProbeProcessTest, AChildLeftInACallLetsTheCheckEndWithItsReport) {
  // The host call watch tells the end so (its own test has it end the process); a wait
  // in the kernel for a mount keeps the child from ending, as the endless read does here.
  struct Case {
    const char* What;
    std::function<void()> Stuck;
    std::string Out;
  };
  const Case cases[] = {
      {"a report, then the end told",
       [] {
         std::fputs("report\n", stdout);
         std::fflush(stdout);
         ReportProbeEnd(1);
         WaitForever();
       },
       "report\n"},
      {"no output at all",
       [] {
         ReportProbeEnd(1);
         WaitForever();
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    int out[2], err[2];
    ASSERT_EQ(0, pipe(out));
    ASSERT_EQ(0, pipe(err));
    int code = -1;
    {
      Redirected redirected(out[1], err[1]);
      code = RunInProbeProcess([&] {
        // The test's own copies of the write ends, which a program does not have.
        close(out[1]);
        close(err[1]);
        // The child's pid first, for the cleanup below.
        std::fprintf(stderr, "%ld\n", static_cast<long>(getpid()));
        std::fflush(stderr);
        c.Stuck();
        return 0;
      });
    }
    close(out[1]);
    close(err[1]);
    EXPECT_EQ(1, code);
    // Nothing else holds the write ends: a read that finds the pipe empty but open would
    // give EAGAIN, not the end.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    char buffer[4096];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    ASSERT_GE(got, 0) << "errno " << errno;
    EXPECT_EQ(c.Out, std::string(buffer, static_cast<std::size_t>(got)));
    EXPECT_EQ(0, read(out[0], buffer, sizeof buffer)) << "the child still holds the output";
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    const ssize_t pidBytes = read(err[0], buffer, sizeof buffer - 1);
    ASSERT_GT(pidBytes, 0);
    buffer[pidBytes] = '\0';
    EXPECT_EQ(0, read(err[0], buffer + pidBytes, 1)) << "the child still holds standard error";
    const pid_t child = static_cast<pid_t>(std::strtol(buffer, nullptr, 10));
    ASSERT_GT(child, 0);
    // Still in its wait, and not reaped: ended here.
    int status = 0;
    EXPECT_EQ(0, waitpid(child, &status, WNOHANG)) << "the child was not left in its call";
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    close(out[0]);
    close(err[0]);
  }
}

}  // namespace
}  // namespace korvel::platform
