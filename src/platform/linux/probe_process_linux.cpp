// The probe process on Linux: a fork with three pipes, for standard output, standard error,
// and the end. Once all its output is written, the child tells its end on the third pipe in
// two bytes, its exit code and whether it is left in a call, and closes its ends of all
// three. A child whose call waits in the kernel for a mount that does not answer cannot end,
// and cannot be reaped: the parent ends with what the output pipes hold and waits for nothing
// more. A child that ends as it should is waited for, so that no ended process is left
// behind. A child that ends without telling (killed by a signal, or ended somewhere else)
// closes the pipes by its end, and is waited for, and its status passed on.
//
// The parent keeps default dispositions: a signal that ends it (SIGINT at the terminal goes
// to both, a SIGTERM to it alone) ends the child too, which asked for SIGKILL at its
// parent's end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/probe_process.h"

namespace korvel::platform {
namespace {

// In the child: the write end of the pipe that tells its end; -1 in every other process.
int codeWriteEnd = -1;

// The second byte of the end told.
constexpr unsigned char kEnding = 0;
constexpr unsigned char kLeftInACall = 1;

struct Pipe {
  int Read = -1;
  int Write = -1;
};

bool OpenPipe(Pipe& p) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  p.Read = ends[0];
  p.Write = ends[1];
  return true;
}

void CloseEnd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void ClosePipe(Pipe& p) {
  CloseEnd(p.Read);
  CloseEnd(p.Write);
}

bool WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t done = write(fd, bytes, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    count -= static_cast<std::size_t>(done);
  }
  return true;
}

void TellEnd(int code, unsigned char how) {
  if (codeWriteEnd < 0) return;
  const unsigned char bytes[2] = {static_cast<unsigned char>(code), how};
  WriteAll(codeWriteEnd, reinterpret_cast<const char*>(bytes), sizeof bytes);
  close(STDOUT_FILENO);
  close(STDERR_FILENO);
  CloseEnd(codeWriteEnd);
}

[[noreturn]] void RunChild(const std::function<int()>& probes, pid_t parent, Pipe& out, Pipe& err,
                           Pipe& code) {
  // The parent gone (ended by a signal), the probes have nobody to report to.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) std::_Exit(1);
  // dup2 leaves the new descriptors open across an exec; the pipes' own ends close.
  if (dup2(out.Write, STDOUT_FILENO) < 0 || dup2(err.Write, STDERR_FILENO) < 0) std::_Exit(1);
  ClosePipe(out);
  ClosePipe(err);
  CloseEnd(code.Read);
  codeWriteEnd = code.Write;
  const int result = probes();
  std::fflush(stdout);
  std::fflush(stderr);
  TellEnd(result, kEnding);
  // No exit handlers: what they would write has no reader; the child's files are closed by
  // the kernel (the check has closed every one it opened).
  std::_Exit(result);
}

// One stream of the child relayed to the parent's descriptor `to`; a stream whose
// destination fails is still read, so the child never waits on a full pipe.
struct Relay {
  int From;
  int To;
  bool Failed = false;
};

// Reads what is there; false at the end of the stream.
bool RelayOnce(Relay& relay) {
  char buffer[16384];
  const ssize_t got = read(relay.From, buffer, sizeof buffer);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) return false;
  if (!relay.Failed && !WriteAll(relay.To, buffer, static_cast<std::size_t>(got)))
    relay.Failed = true;
  return true;
}

// The exit status of a child that ended without telling its code, as a shell gives it.
int WaitedCode(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

int RelayChild(pid_t child, Pipe& out, Pipe& err, Pipe& code) {
  Relay relays[2] = {{out.Read, STDOUT_FILENO}, {err.Read, STDERR_FILENO}};
  pollfd watched[3] = {{out.Read, POLLIN, 0}, {err.Read, POLLIN, 0}, {code.Read, POLLIN, 0}};
  int streams = 3;
  unsigned char told[2] = {0, 0};
  int toldBytes = 0;
  while (streams > 0 && toldBytes < 2) {
    if (poll(watched, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 3; ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      bool more = false;
      if (i < 2) {
        more = RelayOnce(relays[i]);
      } else {
        const ssize_t got = read(code.Read, told + toldBytes, 2 - toldBytes);
        more = got > 0 || (got < 0 && errno == EINTR);
        if (got > 0) toldBytes += static_cast<int>(got);
      }
      if (!more) {
        watched[i].fd = -1;  // poll skips it from now on
        --streams;
      }
    }
  }
  // The code comes after the child's last output is in the pipes: what is left there is
  // taken without waiting for their ends, which a child in a call may never close.
  const bool toldEnd = toldBytes == 2;
  for (int i = 0; i < 2 && toldEnd; ++i) {
    if (watched[i].fd < 0) continue;
    fcntl(watched[i].fd, F_SETFL, fcntl(watched[i].fd, F_GETFL) | O_NONBLOCK);
    while (RelayOnce(relays[i])) {
    }
  }
  ClosePipe(out);
  ClosePipe(err);
  ClosePipe(code);
  int result = 1;
  if (!toldEnd) {
    result = WaitedCode(child);
  } else if (told[1] == kEnding) {
    WaitedCode(child);
    result = told[0];
  } else {
    // Left in its call: reaped by the system once the call returns and it can end.
    result = told[0];
  }
  return relays[0].Failed ? 1 : result;
}

}  // namespace

int RunInProbeProcess(const std::function<int()>& probes) {
  // What stdio holds now would otherwise be written by both processes.
  std::fflush(stdout);
  std::fflush(stderr);
  Pipe out, err, code;
  if (!OpenPipe(out) || !OpenPipe(err) || !OpenPipe(code)) {
    ClosePipe(out);
    ClosePipe(err);
    ClosePipe(code);
    return probes();
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    ClosePipe(out);
    ClosePipe(err);
    ClosePipe(code);
    return probes();
  }
  if (child == 0) RunChild(probes, parent, out, err, code);
  CloseEnd(out.Write);
  CloseEnd(err.Write);
  CloseEnd(code.Write);
  return RelayChild(child, out, err, code);
}

void ReportProbeEnd(int code) { TellEnd(code, kLeftInACall); }

}  // namespace korvel::platform
