// A node's file services driven line by line, so that a test on another machine (another
// mount of a network file system) can hold opens and locks against it. One command a line,
// one answer a line:
//   open H NAME MODE      DosOpen with sharing            -> code
//   create H NAME         DosCreate with sharing          -> code
//   lock H OFFSET LENGTH  DosLockRegion                   -> code
//   slock H OFFSET LENGTH DosLockRegionShared             -> code
//   unlock H OFFSET LENGTH                                -> code
//   write H OFFSET HEX    seek, then DosWrite             -> code
//   read H OFFSET COUNT   seek, then DosRead              -> code HEX
//   size H                DosFileSize                     -> code SIZE
//   close H               DosClose                        -> code
//   waitlock H OFFSET LENGTH MS   the wait after a busy lock, then DosLockRegion
//                                                         -> code MS-WAITED
//   waitopen H NAME MODE MS       the wait after a busy open, then DosOpen with sharing
//                                                         -> code MS-WAITED
// H is a slot number (0 to 15); numbers may be given in hex with 0x. An unknown command
// answers "?".
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/busy_wait.h"
#include "platform/dos_files.h"

namespace {

using namespace korvel::platform;

constexpr size_t kSlots = 16;

uint32_t Number(const std::string& text) {
  return static_cast<uint32_t>(std::stoul(text, nullptr, 0));
}

std::string Hex(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out.empty() ? "-" : out;
}

std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

long long NowMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The code of `then` after `wait`, and how long the wait took.
template <typename Wait, typename Then>
std::string Waited(Wait wait, Then then) {
  const long long started = NowMs();
  wait();
  const long long waited = NowMs() - started;
  return std::to_string(then()) + " " + std::to_string(waited);
}

std::string Answer(const std::string& line, DosHandle* handles) {
  std::istringstream in(line);
  std::string command, slotText;
  in >> command >> slotText;
  if (slotText.empty()) return "?";
  size_t slot = Number(slotText);
  if (slot >= kSlots) return "?";
  DosHandle& handle = handles[slot];
  std::string a, b, c;
  in >> a >> b >> c;
  if (command == "open")
    return std::to_string(DosOpen(a, static_cast<uint8_t>(Number(b)), true, handle));
  if (command == "create") return std::to_string(DosCreate(a, true, handle));
  if (command == "lock") return std::to_string(DosLockRegion(handle, Number(a), Number(b)));
  if (command == "slock") return std::to_string(DosLockRegionShared(handle, Number(a), Number(b)));
  if (command == "unlock") return std::to_string(DosUnlockRegion(handle, Number(a), Number(b)));
  if (command == "waitlock") {
    return Waited([&] { HostWaitForRegion(handle, Number(a), Number(b), Number(c)); },
                  [&] { return DosLockRegion(handle, Number(a), Number(b)); });
  }
  if (command == "waitopen") {
    const uint8_t mode = static_cast<uint8_t>(Number(b));
    return Waited([&] { HostWaitForOpen(a, mode, false, Number(c)); },
                  [&] { return DosOpen(a, mode, true, handle); });
  }
  if (command == "close") {
    uint16_t code = DosClose(handle);
    handle = kNoHandle;
    return std::to_string(code);
  }
  if (command == "write") {
    if (uint16_t code = DosSeek(handle, Number(a)); code != 0) return std::to_string(code);
    std::vector<uint8_t> data = Bytes(b);
    uint16_t done = 0;
    uint16_t code = DosWrite(handle, data.data(), static_cast<uint16_t>(data.size()), done);
    return std::to_string(code != 0 ? code : (done == data.size() ? 0 : 101));
  }
  if (command == "read") {
    if (uint16_t code = DosSeek(handle, Number(a)); code != 0) return std::to_string(code);
    std::vector<uint8_t> data(Number(b));
    uint16_t done = 0;
    uint16_t code = DosRead(handle, data.data(), static_cast<uint16_t>(data.size()), done);
    return std::to_string(code) + " " + Hex(data.data(), done);
  }
  if (command == "size") {
    uint32_t size = 0;
    uint16_t code = DosFileSize(handle, size);
    return std::to_string(code) + " " + std::to_string(size);
  }
  return "?";
}

}  // namespace

int main() {
  DosHandle handles[kSlots];
  for (DosHandle& h : handles) h = kNoHandle;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string answer;
    try {
      answer = Answer(line, handles);
    } catch (const std::exception&) {
      answer = "?";
    }
    std::cout << answer << std::endl;
  }
  return 0;
}
