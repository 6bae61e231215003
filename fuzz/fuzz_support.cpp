/*
 * Runs parts of the program inside the fuzzer's own process, in a scratch directory and with the
 * system services replaced, so that delays take no real time and an exit comes back as a value.
 * SetUpOnce must run first, since it installs the services and makes the directory that everything
 * else relies on. A fuzzer then writes its fixtures, passes the code under test to RunProgramPart
 * and reads the resulting files back. The clock and the scratch files carry over from one input to
 * the next.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "platform/console.h"
#include "platform/system_services.h"
#include "share/io_result.h"

namespace korvel::fuzz {
namespace {

// Thrown by FuzzExit and caught in RunProgramPart; the unwinding runs the destructors of the part
// that was cut off.
struct ProgramEnded {
  int Code;
};

// Milliseconds, starting at noon. The first reading is 12:00:01, because FuzzTime adds its second
// before it answers.
uint64_t g_clockMs = 12 * 3600 * 1000;
std::string g_scratch;  // the program's current directory while a part of it runs
int g_startDir = -1;    // the fuzzer's own, for its corpus and artefacts

// The date stays fixed even when the clock passes midnight, so the age of a record depends on its
// bytes alone.
platform::DosDate FuzzDate() { return platform::DosDate{kTodayYear, kTodayMonth, kTodayDay, 1}; }

// Every read moves the clock on by a second, so a countdown that polls it ends by itself.
platform::DosTime FuzzTime() {
  g_clockMs += 1000;
  const uint64_t ms = g_clockMs % (24ull * 3600 * 1000);
  return platform::DosTime{static_cast<uint8_t>(ms / 3600000),
                           static_cast<uint8_t>(ms / 60000 % 60),
                           static_cast<uint8_t>(ms / 1000 % 60), 0};
}

void FuzzDelay(uint32_t ms) { g_clockMs += ms; }
void FuzzSound(uint16_t) {}
void FuzzNoSound() {}
bool FuzzKeyPressed() { return true; }
bool FuzzShareCheck(uint8_t& status) {
  status = 0xFF;
  return true;
}
// An exit must not return to its caller, and a real one would end the whole fuzzer, so it leaves
// by an exception.
[[noreturn]] void FuzzExit(int code) { throw ProgramEnded{code}; }

std::set<int> OpenDescriptors() {
  std::set<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) Fail("cannot list /proc/self/fd");
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    // The descriptor of this listing is left out because closedir frees it. Kept in the "before"
    // set, its number could be reused by a file the program leaves open, which would then not be
    // closed.
    if (fd != own) fds.insert(fd);
  }
  closedir(dir);
  return fds;
}

void MakeParents(const std::string& path) {
  for (std::size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    // An absolute path gives an empty first piece, which is skipped. Folders left from earlier
    // inputs are fine, hence EEXIST.
    if (!dir.empty() && mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) Fail("mkdir");
  }
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// The scratch directory goes when the fuzzer ends normally; after a crash it stays, beside
// the input that caused it.
void RemoveScratch() {
  // FTW_DEPTH visits a folder after its contents, as remove fails on one that is not empty;
  // FTW_PHYS keeps the walk from following symbolic links.
  if (!g_scratch.empty()) nftw(g_scratch.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

void Fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;

  platform::SystemServices& s = platform::Services();
  s.GetDate = FuzzDate;
  s.GetTime = FuzzTime;
  s.Delay = FuzzDelay;
  s.Sound = FuzzSound;
  s.NoSound = FuzzNoSound;
  s.KeyPressed = FuzzKeyPressed;
  s.ShareCheck = FuzzShareCheck;
  s.Exit = FuzzExit;

  const int devNull = open("/dev/null", O_WRONLY);
  // Only stdout is silenced; Fail reports on stderr.
  if (devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0) Fail("cannot silence stdout");
  close(devNull);
  platform::ConsoleResetForTest();

  char pattern[] = "/tmp/korvel-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("cannot make scratch dir");
  g_scratch = pattern;
  std::atexit(RemoveScratch);
  // Opened before any part runs, so RunProgramPart counts it among the descriptors to keep and can
  // return through it each time.
  g_startDir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (g_startDir < 0) Fail("cannot hold the start directory");
}

std::optional<int> RunProgramPart(const std::function<void()>& body) {
  const std::set<int> before = OpenDescriptors();
  share::IoResult();
  std::optional<int> exitCode;
  if (chdir(g_scratch.c_str()) != 0) Fail("cannot enter the scratch dir");
  try {
    body();
  } catch (const ProgramEnded& end) {
    exitCode = end.Code;
  }
  if (fchdir(g_startDir) != 0) Fail("cannot return to the start directory");
  // A part cut off by an exit may leave files open that the end of a process would have closed.
  // Over many inputs they would use up the descriptors.
  for (int fd : OpenDescriptors())
    if (before.count(fd) == 0) close(fd);
  share::IoResult();
  platform::ConsoleResetForTest();
  return exitCode;
}

void WriteHostFile(const std::string& relative, std::string_view bytes) {
  const std::string path = g_scratch + "/" + relative;
  MakeParents(path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Fail("cannot write a fixture file");
  // An empty view may hold a null pointer, so fwrite is skipped; the file is still created or
  // emptied.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    Fail("short fixture write");
  std::fclose(f);
}

std::string ReadHostFile(const std::string& relative) {
  std::string bytes;
  FILE* f = std::fopen((g_scratch + "/" + relative).c_str(), "rb");
  // A missing file reads as an empty one, so callers that need it must check the content.
  if (f == nullptr) return bytes;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

void RemoveHostFile(const std::string& relative) { unlink((g_scratch + "/" + relative).c_str()); }

}  // namespace korvel::fuzz
