// Second processes on Windows: the test program is started again with the body's name, the
// two pipe handles it inherits and the body's arguments (hex-coded, so no quoting matters);
// its main finds the body and runs it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "support/child_process.h"

namespace korvel::test {

std::map<std::string, ChildBody>& ChildBodies();

namespace {

constexpr const char* kChildSwitch = "--korvel-child";

// The header keeps handles as long long, so that it needs no Windows types; -1 stands for none.
HANDLE H(long long value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }
long long Value(HANDLE handle) {
  return static_cast<long long>(reinterpret_cast<intptr_t>(handle));
}

// Each byte becomes two digits after an x, so "Hi" gives x4869 and an empty text gives x, which
// still counts as an argument of its own.
std::string Hex(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "x";  // never empty
  for (unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  // Starts past the x and takes whole pairs: x4869 is read at 1 and 3.
  for (size_t i = 1; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

bool WriteByte(long long handle, char c) {
  DWORD n = 0;
  return WriteFile(H(handle), &c, 1, &n, nullptr) && n == 1;
}

bool ReadByte(long long handle, char& c) {
  DWORD n = 0;
  return ReadFile(H(handle), &c, 1, &n, nullptr) && n == 1;
}

}  // namespace

ChildProcess::ChildProcess(ChildBodyCall call) { Start({}, &call); }

void ChildProcess::Start(const std::function<int(ChildProcess&)>&, const ChildBodyCall* call) {
  // An unknown name throws here in the parent; the child could only end with 127.
  if (ChildBodies().find(call->Name) == ChildBodies().end())
    throw std::runtime_error("no child body " + call->Name);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE up[2], down[2];
  if (!CreatePipe(&up[0], &up[1], &inherit, 0) || !CreatePipe(&down[0], &down[1], &inherit, 0))
    throw std::runtime_error("CreatePipe failed");
  // The parent's ends stay here.
  SetHandleInformation(up[0], HANDLE_FLAG_INHERIT, 0);
  // With a copy of this writing end in the child, its WaitForRelease would not end when the parent
  // dies.
  SetHandleInformation(down[1], HANDLE_FLAG_INHERIT, 0);

  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  // RunAskedBody reads these by position: the switch is argv[1], the name argv[2], the signal and
  // release handles argv[3] and argv[4], and the body's own arguments follow from argv[5].
  std::string args = std::string(" ") + kChildSwitch + " " + call->Name + " " +
                     std::to_string(Value(up[1])) + " " + std::to_string(Value(down[0]));
  for (const std::string& arg : call->Args) args += " " + Hex(arg);
  // Widening char by char is enough for the switch, the numbers and the hex digits, which are
  // ASCII.
  std::wstring commandLine =
      L"\"" + std::wstring(program) + L"\"" + std::wstring(args.begin(), args.end());

  std::fflush(nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // A host under heavy load (wine with many tests at once) now and then fails a start that
  // succeeds a moment later; a test must not fail for that.
  DWORD error = 0;
  // Ten failed tries, each followed by 200 ms, take about two seconds before the last error is
  // thrown.
  for (int attempt = 0; attempt < 10; ++attempt) {
    // The TRUE lets the child inherit handles; without it the two numbers on its command line
    // would name no pipe there.
    if (CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &info)) {
      error = 0;
      break;
    }
    error = GetLastError();
    Sleep(200);
  }
  if (error != 0) throw std::runtime_error("CreateProcess failed: " + std::to_string(error));
  CloseHandle(info.hThread);
  // The parent gives up the child's ends, so that ReadFile fails once the child has ended and
  // WaitForSignal gives false.
  CloseHandle(up[1]);
  CloseHandle(down[0]);
  process_ = info.hProcess;
  pid_ = static_cast<long>(info.dwProcessId);
  toParent_[0] = Value(up[0]);
  toChild_[1] = Value(down[1]);
}

ChildProcess::~ChildProcess() {
  if (process_ != nullptr) {
    if (!reaped_) {
      TerminateProcess(process_, 1);
      // TerminateProcess can return before the child is gone, so the wait keeps the test from
      // going on beside it.
      WaitForSingleObject(process_, INFINITE);
    }
    CloseHandle(process_);
  }
  for (long long handle : {toParent_[0], toChild_[1]})
    if (handle != -1) CloseHandle(H(handle));
}

void ChildProcess::Signal(char tag) { WriteByte(toParent_[1], tag); }

void ChildProcess::WaitForRelease() {
  char c;
  ReadByte(toChild_[0], c);
}

bool ChildProcess::WaitForSignal(char* tag) {
  char c;
  if (!ReadByte(toParent_[0], c)) return false;
  if (tag) *tag = c;
  return true;
}

void ChildProcess::Release() { WriteByte(toChild_[1], 'r'); }

namespace {
// A killed child's end reads as on Linux, -9 (SIGKILL).
constexpr UINT kKilledCode = 0xC0000009;
}  // namespace

int ChildProcess::Wait() {
  if (!reaped_) {
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    status_ = code == kKilledCode ? -9 : static_cast<int>(code);
    reaped_ = true;
  }
  return status_;
}

void ChildProcess::Kill() {
  if (!reaped_) TerminateProcess(process_, kKilledCode);
}

bool ChildProcess::RunAskedBody(int argc, char** argv, int& code) {
  if (argc < 5 || std::string(argv[1]) != kChildSwitch) return false;
  auto found = ChildBodies().find(argv[2]);
  if (found == ChildBodies().end()) {
    code = 127;
    return true;
  }
  ChildProcess self;
  // An inherited handle has the same value in the child, so the number from the command line
  // serves as it is.
  self.toParent_[1] = std::stoll(argv[3]);
  self.toChild_[0] = std::stoll(argv[4]);
  std::vector<std::string> args;
  for (int i = 5; i < argc; ++i) args.push_back(Unhex(argv[i]));
  code = found->second(self, args);
  std::fflush(nullptr);
  return true;
}

}  // namespace korvel::test
