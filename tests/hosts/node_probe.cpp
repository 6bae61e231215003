// A node of either host, driven line by line, for the tests of nodes of different hosts on
// one file: it opens, creates, writes and closes files through the program's own file
// services and answers each command with one line.
//
//   open NAME MODE     DosOpen taking part in sharing: "<code> <slot>"
//   create NAME        DosCreate taking part in sharing: "<code> <slot>"
//   write SLOT TEXT    "<code>"
//   close SLOT         "<code>"
//   lock|slock|unlock SLOT OFFSET LENGTH
//                      one attempt of an exclusive lock, of a shared lock, or the unlock, of
//                      a region: "<code>"
//   retry open|create|text|text-create NAME MODE
//                      the program's retrying open (of a record file, its create, a text file
//                      read, a text file created) on a clock of its own that never waits:
//                      "<1 or 0> <busy attempts>"
//   quit
//
// NAME is a DOS name (no spaces); a slot that did not open is -1.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/system_services.h"
#include "share/shared_open.h"

namespace {

using namespace korvel;

std::vector<platform::DosHandle> g_slots;
int g_busyAttempts = 0;

// Every wait after a busy attempt counts one attempt and takes no time.
void CountWait(uint32_t) { ++g_busyAttempts; }
void CountOpenWait(std::string_view, uint8_t, bool, uint32_t) { ++g_busyAttempts; }
void CountRegionWait(uint16_t, uint32_t, uint32_t, uint32_t) {}

int Slot(platform::DosHandle handle) {
  g_slots.push_back(handle);
  return static_cast<int>(g_slots.size()) - 1;
}

std::string Retry(const std::string& what, const std::string& name, uint8_t mode) {
  platform::SystemServices& services = platform::Services();
  const platform::SystemServices saved = services;
  services.Delay = CountWait;
  services.WaitForOpen = CountOpenWait;
  services.WaitForRegion = CountRegionWait;
  services.WaitForSharedRegion = CountRegionWait;
  g_busyAttempts = 0;
  const uint16_t access = mode & 0x07, sharing = mode & 0x70;
  bool ok = false;
  if (what == "text" || what == "text-create") {
    share::TextFile f{};
    ok = what == "text" ? share::OpenSharedText(f, name, access, sharing)
                        : share::CreateSharedText(f, name, access, sharing);
    if (ok) share::CloseText(f);
  } else {
    share::RecordFile f{};
    ok = what == "create" ? share::CreateSharedFile(f, name, 1, access, sharing)
                          : share::OpenSharedFile(f, name, 1, access, sharing);
    if (ok) share::CloseRecordFile(f);
  }
  services = saved;
  return std::to_string(ok ? 1 : 0) + " " + std::to_string(g_busyAttempts);
}

std::string Answer(const std::string& line) {
  std::istringstream in(line);
  std::string command, name;
  in >> command;
  platform::DosHandle handle = platform::kNoHandle;
  if (command == "open" || command == "create") {
    int mode = 0;
    in >> name >> mode;
    const uint16_t code = command == "open"
                              ? platform::DosOpen(name, static_cast<uint8_t>(mode), true, handle)
                              : platform::DosCreate(name, true, handle);
    return std::to_string(code) + " " + std::to_string(code == 0 ? Slot(handle) : -1);
  }
  if (command == "write" || command == "close") {
    size_t slot = 0;
    in >> slot;
    if (slot >= g_slots.size()) return "6";
    if (command == "close") return std::to_string(platform::DosClose(g_slots[slot]));
    std::string text;
    std::getline(in >> std::ws, text);
    uint16_t done = 0;
    return std::to_string(platform::DosWrite(g_slots[slot],
                                             reinterpret_cast<const uint8_t*>(text.data()),
                                             static_cast<uint16_t>(text.size()), done));
  }
  if (command == "lock" || command == "slock" || command == "unlock") {
    size_t slot = 0;
    uint32_t offset = 0, length = 0;
    in >> slot >> offset >> length;
    if (slot >= g_slots.size()) return "6";
    const platform::DosHandle h = g_slots[slot];
    if (command == "lock") return std::to_string(platform::DosLockRegion(h, offset, length));
    if (command == "slock") return std::to_string(platform::DosLockRegionShared(h, offset, length));
    return std::to_string(platform::DosUnlockRegion(h, offset, length));
  }
  if (command == "retry") {
    std::string what;
    int mode = 0;
    in >> what >> name >> mode;
    return Retry(what, name, static_cast<uint8_t>(mode));
  }
  return "?";
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line == "quit") break;
    std::cout << Answer(line) << std::endl;
  }
  return 0;
}
