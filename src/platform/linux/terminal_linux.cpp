#include "platform/linux/terminal_linux.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace korvel::platform {
namespace {

bool g_setUp = false;
// Written once before the handlers are installed, read by the restore (also in a handler).
struct termios g_savedMode;
volatile sig_atomic_t g_modeChanged = 0;
volatile sig_atomic_t g_colorsWritten = 0;

// Every signal whose default action ends the process and that can be caught; the real-time
// signals are added when the handlers are installed. SIGPIPE and SIGXFSZ are ignored by the
// program, and the stop signals only pause it.
constexpr int kRestoringSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS,
};

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Restores the terminal, then lets the signal take its default course (the handler was
// installed with SA_RESETHAND, so raising it again ends the process as it would have).
void OnFatalSignal(int sig) {
  int savedErrno = errno;
  TerminalRestore();
  raise(sig);
  errno = savedErrno;
}

void RestoreAtExit() { TerminalRestore(); }

void InstallSignalHandler(int sig) {
  struct sigaction current {};
  if (sigaction(sig, nullptr, &current) != 0) return;
  // A signal that the caller of the program ignores (nohup) stays ignored.
  if (current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigaction(sig, &action, nullptr);
}

void InstallSignalHandlers() {
  for (int sig : kRestoringSignals) InstallSignalHandler(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) InstallSignalHandler(sig);
}

// Only the foreground process group may change the terminal's mode; a program started in
// the background leaves it alone (and does not get stopped by SIGTTOU).
bool StdinIsForegroundTerminal() {
  if (!isatty(STDIN_FILENO)) return false;
  pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground >= 0 && foreground == getpgrp();
}

}  // namespace

void TerminalSetUp() {
  if (g_setUp) return;
  g_setUp = true;
  if (StdinIsForegroundTerminal() && tcgetattr(STDIN_FILENO, &g_savedMode) == 0) {
    struct termios mode = g_savedMode;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0) g_modeChanged = 1;
  }
  if (g_modeChanged || StdoutIsTerminal()) {
    InstallSignalHandlers();
    std::atexit(RestoreAtExit);
  }
}

void TerminalRestore() {
  if (g_colorsWritten) {
    g_colorsWritten = 0;
    WriteAll(STDOUT_FILENO, kTerminalResetColor.data(), kTerminalResetColor.size());
  }
  if (g_modeChanged) {
    g_modeChanged = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedMode);
  }
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void TerminalWindowSize(int& width, int& height) {
  width = 80;
  height = 25;
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    width = size.ws_col;
    height = size.ws_row;
  }
}

void TerminalWrite(std::string_view bytes) {
  std::fflush(stdout);
  if (StdoutIsTerminal()) g_colorsWritten = 1;
  WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

bool TerminalKeyPending() {
  if (isatty(STDIN_FILENO)) {
    TerminalSetUp();
    struct pollfd p {};
    p.fd = STDIN_FILENO;
    p.events = POLLIN;
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
  }
  // A pipe or a file: a key only when a byte is there to be read. Poll would call the end of
  // the input readable too; /dev/null and a closed standard input answer with an error.
  int unread = 0;
  return ioctl(STDIN_FILENO, FIONREAD, &unread) == 0 && unread > 0;
}

bool TerminalInputEnded() {
  if (isatty(STDIN_FILENO)) return false;
  struct stat input {};
  if (fstat(STDIN_FILENO, &input) != 0) return errno == EBADF;
  // A device gives no count of what waits; only the null device is known to give nothing.
  if (S_ISCHR(input.st_mode)) {
    struct stat null {};
    return stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && input.st_rdev == null.st_rdev;
  }
  if (S_ISREG(input.st_mode)) {
    off_t position = lseek(STDIN_FILENO, 0, SEEK_CUR);
    return position >= 0 && position >= input.st_size;
  }
  // A pipe or socket: its writer gone (a hang-up) and nothing left. The hang-up is looked at
  // first: once the writer has gone nothing more can come, so an empty count after it holds.
  struct pollfd p {};
  p.fd = STDIN_FILENO;
  p.events = POLLIN | POLLRDHUP;
  if (poll(&p, 1, 0) != 1 || (p.revents & (POLLHUP | POLLRDHUP)) == 0) return false;
  int unread = 0;
  return ioctl(STDIN_FILENO, FIONREAD, &unread) == 0 && unread == 0;
}

void TerminalBell() {
  if (!StdoutIsTerminal()) return;
  std::fflush(stdout);
  WriteAll(STDOUT_FILENO, "\a", 1);
}

std::string TerminalMoveTo(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string TerminalScrollRows(int top, int bottom) {
  return "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
}

std::string TerminalColor(uint8_t color) {
  // DOS orders the colours blue, green, red (bits 0, 1, 2); the terminal red, green, blue.
  static constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  std::string sgr = "\x1b[0;";
  if (color & 0x08) sgr += "1;";
  sgr += '3';
  sgr += kAnsiDigit[color & 0x07];
  sgr += 'm';
  return sgr;
}

}  // namespace korvel::platform
