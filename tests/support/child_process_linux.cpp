/*
 * Runs a body in a forked child and joins it to the parent by two pipes, one for signals up and
 * one for releases down. Start makes the pipes before the fork, so both sides inherit them, and
 * each side then closes the ends it has no use for. Signals and releases are single bytes that
 * wait in the pipe, so neither is lost when the other side is late. The parent collects the exit
 * status once and keeps it in status_.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace korvel::test {

std::map<std::string, ChildBody>& ChildBodies();

namespace {

int Fd(long long fd) { return static_cast<int>(fd); }

constexpr const char* kAfreshSwitch = "--korvel-child-afresh";

}  // namespace

ChildProcess::ChildProcess(ChildBodyCall call) {
  auto found = ChildBodies().find(call.Name);
  if (found == ChildBodies().end()) throw std::runtime_error("no child body " + call.Name);
  ChildBody body = found->second;
  // The closure may hold call by reference: Start runs it in the child while this constructor is
  // still on the stack.
  Start([body, &call](ChildProcess& self) { return body(self, call.Args); }, &call);
}

ChildProcess::ChildProcess(std::function<int(ChildProcess&)> body) { Start(body, nullptr); }

void ChildProcess::Start(const std::function<int(ChildProcess&)>& body, const ChildBodyCall*) {
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) throw std::runtime_error("pipe failed");
  toParent_[0] = up[0];
  toParent_[1] = up[1];
  toChild_[0] = down[0];
  toChild_[1] = down[1];
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  pid_ = pid;
  if (pid == 0) {
    close(up[0]);
    close(down[1]);
    int code = body(*this);
    // _exit skips the exit handlers and output buffers copied from the parent, which would
    // otherwise run and print twice.
    _exit(code);
  }
  // Were this copy left open, read would never give 0 after the child's end, and WaitForSignal
  // would hang.
  close(up[1]);
  close(down[0]);
  toParent_[1] = toChild_[0] = -1;
}

ChildProcess::~ChildProcess() {
  // The object that RunAskedBody makes keeps pid_ at -1, and kill with -1 would signal every
  // process within reach.
  if (pid_ > 0 && !reaped_) {
    kill(static_cast<pid_t>(pid_), SIGKILL);
    waitpid(static_cast<pid_t>(pid_), &status_, 0);
  }
  for (long long fd : {toParent_[0], toChild_[1]})
    if (fd >= 0) close(Fd(fd));
}

void ChildProcess::Signal(char tag) {
  ssize_t ignored = write(Fd(toParent_[1]), &tag, 1);
  (void)ignored;
}

void ChildProcess::WaitForRelease() {
  char c;
  ssize_t ignored = read(Fd(toChild_[0]), &c, 1);
  (void)ignored;
}

bool ChildProcess::WaitForSignal(char* tag) {
  char c;
  if (read(Fd(toParent_[0]), &c, 1) != 1) return false;
  if (tag) *tag = c;
  return true;
}

void ChildProcess::Release() {
  char c = 'r';
  ssize_t ignored = write(Fd(toChild_[1]), &c, 1);
  (void)ignored;
}

int ChildProcess::Wait() {
  if (!reaped_) {
    waitpid(static_cast<pid_t>(pid_), &status_, 0);
    reaped_ = true;
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) return -WTERMSIG(status_);
  return -1;
}

void ChildProcess::Kill() {
  if (!reaped_) kill(static_cast<pid_t>(pid_), SIGKILL);
}

void RunBodyAfresh(const ChildBodyCall& call) {
  std::vector<std::string> words = {"/proc/self/exe", kAfreshSwitch, call.Name};
  words.insert(words.end(), call.Args.begin(), call.Args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // execv drops whatever stdio still holds, so it is written out first.
  std::fflush(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Bodies run in the forked child; a test program is started to run one only afresh, with no
// pipes to its parent.
bool ChildProcess::RunAskedBody(int argc, char** argv, int& code) {
  if (argc < 3 || std::string(argv[1]) != kAfreshSwitch) return false;
  auto found = ChildBodies().find(argv[2]);
  if (found == ChildBodies().end()) {
    code = 127;
    return true;
  }
  ChildProcess self;
  code = found->second(self, std::vector<std::string>(argv + 3, argv + argc));
  std::fflush(nullptr);
  return true;
}

}  // namespace korvel::test
