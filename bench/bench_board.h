// What the benchmarks share: board files written as the sysop's board would hold them, calls
// for the caller log, KORVEL.DAT records, clocks, and starting the program on a board.
#pragma once
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvel::bench {

constexpr int kRecordSize = 52;

[[noreturn]] void Die(const std::string& what);
// Milliseconds on `clock`.
double Now(clockid_t clock);

void WriteFile(const std::string& path, const std::string& bytes);
void AppendFile(const std::string& path, const std::string& bytes);
void MakeDir(const std::string& path);
// `path` from the root, so that it still names the same file after a change of directory.
std::string AbsolutePath(const std::string& path);
std::string Crlf(const std::vector<std::string>& lines);

// The value of the option at argv[i], which moves `i` past it; when there is none, `usage` is
// shown and the program ends with code 2.
std::string OptionValue(int argc, char** argv, int& i, void (*usage)());

// Where a benchmark makes its boards: `dir` when one was given (made if missing), otherwise a
// new folder under /tmp named after `name`, the benchmark's own, removed by RemoveWorkDir.
struct WorkDir {
  std::string Path;
  bool Own;
};
WorkDir MakeWorkDir(const std::string& dir, const std::string& name);
void RemoveWorkDir(const WorkDir& dir);

std::string DoorName(uint32_t i);
// One call: a separator, a logon line, and the door runs, each followed by its return line
// seven minutes later.
std::string Call(int node, int start, const std::vector<std::string>& doors);
// A KORVEL.DAT record last used yesterday (neither old nor purged).
std::string Record(const std::string& name, uint16_t uses, int32_t minutes);

// Starts korvel in `work` with configuration file `config`, one byte waiting on its input
// (an error screen then ends at once) and its console to /dev/null. With `gate` (a pipe), the
// child first waits until the parent closes the pipe's write end, so that many start at once.
// With `prefix`, the child runs that command (looked up on PATH) with korvel's words after it,
// such as `nsenter --net=/run/netns/NAME` for a node on another machine. The child does nothing
// between the fork and the exec that could take a lock, so a parent may have threads.
pid_t StartKorvel(const std::string& korvel, const std::string& work, const std::string& config,
                  const int* gate = nullptr, const std::vector<std::string>& prefix = {});

}  // namespace korvel::bench
