// A real second process for contention tests: the child runs a function and reports over a
// pipe; the parent can wait for its signals and for its end.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

namespace korvel::test {

class ChildProcess {
 public:
  // Forks; the child runs `body(child)` and exits with its return value.
  explicit ChildProcess(std::function<int(ChildProcess&)> body);
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // In the child: tell the parent something happened (e.g. "the lock is held").
  void Signal(char tag = '!');
  // In the child: wait until the parent calls Release.
  void WaitForRelease();

  // In the parent: wait for the child's next Signal; false when the child ended first.
  bool WaitForSignal(char* tag = nullptr);
  // In the parent: let the child go on from WaitForRelease.
  void Release();
  // In the parent: wait for the child's end and return its exit code (-signal when killed).
  int Wait();
  void Kill();
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int toParent_[2] = {-1, -1};
  int toChild_[2] = {-1, -1};
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace korvel::test
