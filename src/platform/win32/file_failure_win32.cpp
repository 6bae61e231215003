/*
 * Turns a Windows error code into words, from fixed phrases for two codes and the system's message
 * table for the rest, and files them under a path through NoteFileFailure.
 */
#include "platform/win32/file_failure_win32.h"

#include <windows.h>

#include "platform/file_failure.h"

namespace korvel::platform {

namespace {

// The system's message for `hostError` in `language`; empty when it has none.
std::string SystemMessage(DWORD hostError, DWORD language) {
  char* text = nullptr;
  // The system allocates the buffer and stores its address through the cast pointer, so LocalFree
  // must release it. Inserts stay as raw "%1" marks, since no arguments are passed to fill them.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, hostError, language, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  // "Access is denied.\r\n" becomes "Access is denied".
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

}  // namespace

std::string ReasonOfWin32Error(unsigned long hostError) {
  switch (hostError) {
    case ERROR_SHARING_VIOLATION:
      return kHeldByAnotherProcess;
    case ERROR_LOCK_VIOLATION:
      return kRegionLockedByAnotherProcess;
    default:
      break;
  }
  std::string message = SystemMessage(hostError, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  // Without US English messages installed, the neutral language lets the system choose one it has.
  if (message.empty())
    message = SystemMessage(hostError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
  // The decimal code keeps the reason from ever being empty.
  if (message.empty()) message = "Windows error " + std::to_string(hostError);
  return message;
}

void NoteWin32Failure(const std::string& path, unsigned long hostError) {
  NoteFileFailure(path, ReasonOfWin32Error(hostError));
}

}  // namespace korvel::platform
