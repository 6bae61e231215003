/*
 * Forks a child that runs a closure, joined to its parent by two pipes, one for each direction.
 * One byte from Signal wakes WaitForSignal, and one from Release wakes WaitForRelease. Wait reaps
 * the child once and keeps its status for later calls.
 */
#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace korvel::test {

ChildProcess::ChildProcess(std::function<int(ChildProcess&)> body) {
  if (pipe(toParent_) != 0 || pipe(toChild_) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(toParent_[0]);
    close(toChild_[1]);
    int code = body(*this);
    // _exit skips the exit handlers and stream flushes the child inherited from its parent.
    _exit(code);
  }
  // While the parent held this write end, its read in WaitForSignal could not see the end of a
  // dead child.
  close(toParent_[1]);
  close(toChild_[0]);
  toParent_[1] = toChild_[0] = -1;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  for (int fd : {toParent_[0], toChild_[1]})
    if (fd >= 0) close(fd);
}

void ChildProcess::Signal(char tag) {
  ssize_t ignored = write(toParent_[1], &tag, 1);
  (void)ignored;
}

void ChildProcess::WaitForRelease() {
  char c;
  ssize_t ignored = read(toChild_[0], &c, 1);
  (void)ignored;
}

bool ChildProcess::WaitForSignal(char* tag) {
  char c;
  if (read(toParent_[0], &c, 1) != 1) return false;
  if (tag) *tag = c;
  return true;
}

void ChildProcess::Release() {
  char c = 'r';
  ssize_t ignored = write(toChild_[1], &c, 1);
  (void)ignored;
}

int ChildProcess::Wait() {
  if (!reaped_) {
    waitpid(pid_, &status_, 0);
    reaped_ = true;
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) return -WTERMSIG(status_);
  return -1;
}

void ChildProcess::Kill() {
  if (!reaped_) kill(pid_, SIGKILL);
}

}  // namespace korvel::test
