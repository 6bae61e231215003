/*
 * Builds the folders, files and log text that the benchmarks run on, then starts the program there
 * as a child process. The file helpers end the process through Die on failure, so callers have no
 * error codes to check. Text goes from Stamp through Call and Crlf to become log bytes, while
 * Record packs a binary entry. A work folder comes first, then its files, then StartKorvel, whose
 * child the caller must wait for.
 */
#include "bench_board.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvel::bench {

// Reads errno, so call it straight after the failing call, before anything else can change it.
void Die(const std::string& what) {
  std::fprintf(stderr, "korvel bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

double Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

namespace {
void Put(const std::string& path, const std::string& bytes, const char* how) {
  FILE* f = std::fopen(path.c_str(), how);
  if (f == nullptr) Die("cannot write " + path);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    Die("short write to " + path);
  std::fclose(f);
}
}  // namespace

void WriteFile(const std::string& path, const std::string& bytes) { Put(path, bytes, "wb"); }
void AppendFile(const std::string& path, const std::string& bytes) { Put(path, bytes, "ab"); }

void MakeDir(const std::string& path) {
  // An existing folder is accepted, but parents are not made: callers go from the top down.
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Die("cannot make " + path);
}

std::string AbsolutePath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) Die("cannot find " + path);
  std::string absolute(resolved);
  std::free(resolved);
  return absolute;
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

namespace {
// Minutes count from midnight and wrap after a day: 1445 gives 00:05.
std::string Stamp(const std::string& text, int minute) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%s at %02d:%02d.", text.c_str(), minute / 60 % 24,
                minute % 60);
  return buffer;
}
}  // namespace

std::string OptionValue(int argc, char** argv, int& i, void (*usage)()) {
  if (i + 1 >= argc) {
    usage();
    std::exit(2);
  }
  // Leaves `i` on the value, so the caller's own loop increment reaches the next option.
  return argv[++i];
}

WorkDir MakeWorkDir(const std::string& dir, const std::string& name) {
  if (!dir.empty()) {
    MakeDir(dir);
    return {dir, false};
  }
  std::string pattern = "/tmp/" + name + "-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) Die("mkdtemp");
  return {pattern, true};
}

void RemoveWorkDir(const WorkDir& dir) {
  if (!dir.Own) return;
  const std::string command = "rm -rf '" + dir.Path + "'";
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "could not remove %s\n", dir.Path.c_str());
}

std::string DoorName(uint32_t i) { return "BENCH DOOR " + std::to_string(i); }

std::string Call(int node, int start, const std::vector<std::string>& doors) {
  std::vector<std::string> rows{std::string(40, '*'),
                                Stamp("Node " + std::to_string(node) + " logon: SAM WILLIS", start),
                                Stamp("Security level 20, 28800 baud", start)};
  // With start 100 and two doors: executed 101, returned 108, executed 109, returned 116, logoff
  // 117.
  int t = start;
  for (const std::string& door : doors) {
    rows.push_back(Stamp("Executed door: " + door, ++t));
    t += 7;
    rows.push_back(Stamp("Returned from door", t));
  }
  rows.push_back(Stamp("Logoff", t + 1));
  return Crlf(rows);
}

// Byte 0 holds the name's length and the name starts at byte 1; it must fit in 37 bytes, since the
// numbers start at 38.
std::string Record(const std::string& name, uint16_t uses, int32_t minutes) {
  std::string r(kRecordSize, '\0');
  r[0] = static_cast<char>(name.size());
  name.copy(&r[1], name.size());
  time_t now = time(nullptr) - 86400;  // yesterday: neither old nor purged
  tm local{};
  localtime_r(&now, &local);
  const uint16_t fields[5] = {
      uses, static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
      static_cast<uint16_t>(local.tm_mday), static_cast<uint16_t>(local.tm_wday)};
  for (int i = 0; i < 5; ++i) {
    // Low byte first: 300 uses (0x012C) are stored as 2C 01.
    r[38 + 2 * i] = static_cast<char>(fields[i] & 0xFF);
    r[39 + 2 * i] = static_cast<char>(fields[i] >> 8);
  }
  for (int i = 0; i < 4; ++i)
    r[48 + i] = static_cast<char>(static_cast<uint32_t>(minutes) >> (8 * i));
  return r;
}

pid_t StartKorvel(const std::string& korvel, const std::string& work, const std::string& config,
                  const int* gate, const std::vector<std::string>& prefix) {
  const std::string key = work + "/.key";
  if (access(key.c_str(), F_OK) != 0) WriteFile(key, "\n");
  std::vector<std::string> words(prefix);
  words.push_back(korvel);
  words.push_back(config);
  std::vector<char*> argv;
  // These pointers reach into `words`, which must not grow from here on.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    if (gate != nullptr) {
      // read reports the end only when every copy of the write end is closed, the child's own
      // included.
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) > 0) {
      }
      close(gate[0]);
    }
    if (chdir(work.c_str()) != 0) _exit(126);
    const int in = open(key.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
    execvp(argv[0], argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent; the caller sees a
    // nonzero status.
    _exit(127);
  }
  return pid;
}

}  // namespace korvel::bench
