// A real second process for contention tests: the child runs a body and reports over a pipe;
// the parent can wait for its signals and for its end.
//
// A body is a function registered by name (KORVEL_CHILD_BODY) that takes its arguments as
// texts, so that every host can start it: Linux forks and calls it, Windows starts the test
// program afresh with the body's name and arguments (the test programs' main runs it). On
// Linux a body may also be a closure over the test's state, and a forked child that must start
// with the program's state as a start gives it runs its body afresh too (RunBodyAfresh).
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace korvel::test {

class ChildProcess;

using ChildBody = int (*)(ChildProcess& self, const std::vector<std::string>& args);

// A registered body and the arguments to run it with.
struct ChildBodyCall {
  std::string Name;
  std::vector<std::string> Args;
};

// Registers a body under its name; gives true (for an initialiser).
bool RegisterChildBody(const char* name, ChildBody body);

// Defines and registers a body: KORVEL_CHILD_BODY(HoldIt) { ... self ... args ... return 0; }
#define KORVEL_CHILD_BODY(name)                                                        \
  inline int name([[maybe_unused]] ::korvel::test::ChildProcess& self,                 \
                  [[maybe_unused]] const std::vector<std::string>& args);              \
  inline const bool name##Registered = ::korvel::test::RegisterChildBody(#name, name); \
  inline int name([[maybe_unused]] ::korvel::test::ChildProcess& self,                 \
                  [[maybe_unused]] const std::vector<std::string>& args)

#ifndef _WIN32
// In a forked child: starts the test program afresh in this process to run the body, so that
// it begins with the program's state as a start gives it, not the test's (the console not yet
// set up, no exit handler). Standard input, output and error stay as they are. Never returns.
[[noreturn]] void RunBodyAfresh(const ChildBodyCall& call);
#endif

class ChildProcess {
 public:
  // Starts a process of its own; it runs the body with the arguments and exits with its result.
  explicit ChildProcess(ChildBodyCall call);
#ifndef _WIN32
  // Forks; the child runs `body(child)` and exits with its return value.
  explicit ChildProcess(std::function<int(ChildProcess&)> body);
#endif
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
  // In the parent: wait for the child's end and return its exit code (on Linux -signal when
  // killed).
  int Wait();
  // Ends the child at once, as a crash or a power cut would.
  void Kill();
  // The child's process id.
  long Pid() const { return pid_; }

  // In a test program started to run a body (on Linux only by RunBodyAfresh): runs it and
  // gives its exit code. Used by main.
  static bool RunAskedBody(int argc, char** argv, int& code);

 private:
  ChildProcess() = default;
  void Start(const std::function<int(ChildProcess&)>& body, const ChildBodyCall* call);

  long pid_ = -1;
  [[maybe_unused]] void* process_ = nullptr;  // the host's handle of the process (Windows)
  long long toParent_[2] = {-1, -1};
  long long toChild_[2] = {-1, -1};
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace korvel::test
