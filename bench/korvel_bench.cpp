// Benchmarks of korvel on big boards, each beside floors measured in the same run on the same
// files: what the bare system calls that the work needs cost, done as simply as possible.
// (bench/contention_bench.cpp measures many nodes at once.)
//
//   log       a CALLERS.LOG of 100 MB whose last call has 10 door runs; floors: reading the
//             same file with 128-byte read calls, and with 64 KiB read calls; beside them,
//             the 64 KiB reads cut into 128-byte fills whose every byte is looked at for a
//             line end, the least that a reader keeping the 128-byte transfer must do
//   dat-3825  a KORVEL.DAT of 3,825 records (255 full pages), 10 door runs on its last doors
//   dat-65535 a KORVEL.DAT of 65,535 records, the same 10 door runs
//             floor: as many seek, lock (F_OFD_SETLK), read and unlock calls as the run makes
//             record reads (the 10 doors' searches and the two bulletin passes); beside it,
//             the bulletins' bytes written with 128-byte write calls
//
// For each: the wall and CPU time of the run and its peak memory (the child's ru_maxrss), the
// best of several repetitions. The figures are printed; nothing is asserted.
//
//   korvel_bench [--korvel PATH] [--dir DIR] [--log-mb N] [--repeat N] [--smoke]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_board.h"
#include "share/line_ends.h"

namespace {

using namespace korvel::bench;

struct Options {
  std::string Korvel = KORVEL_PROGRAM;
  std::string Dir;
  long LogMegabytes = 100;
  uint32_t SmallRecords = 3825;
  uint32_t LargeRecords = 65535;
  int Repeat = 3;
};

struct Figures {
  double WallMs = 0;
  double CpuMs = 0;
  long PeakKiB = 0;
};

constexpr int kDoorRuns = 10;

// A board in `dir`: BBS/ with the log, NODE/ with the menus listing `doors`, and WORK/ where
// korvel runs, with KORVEL.CFG and a KORVEL.DAT of `records` records.
void MakeBoard(const std::string& dir, uint32_t records, const std::string& log) {
  MakeDir(dir);
  for (const char* sub : {"/BBS", "/BBS/MWORK", "/BBS/DISPLAY", "/NODE", "/NODE/NWORK", "/WORK"})
    MakeDir(dir + sub);
  WriteFile(dir + "/BBS/SYSDAT1.DAT", "main\r\n");
  WriteFile(dir + "/NODE/SYSDAT2.DAT", "node\r\n");
  WriteFile(dir + "/NODE/NODE.DAT", std::string(512, '\0'));
  std::vector<std::string> menu{"Doors"};
  for (uint32_t i = records >= kDoorRuns ? records - kDoorRuns : 0;
       i < std::max<uint32_t>(records, kDoorRuns); ++i)
    menu.push_back("A," + DoorName(i) + ",DOOR.BAT,20");
  WriteFile(dir + "/NODE/NWORK/DOORS.MNU", Crlf(menu));
  WriteFile(dir + "/WORK/KORVEL.CFG",
            Crlf({"Benchmark Board", "", "..\\BBS", "..\\NODE", "DOORS", "50", "255", "255"}));
  std::string data;
  data.reserve(static_cast<std::size_t>(records) * kRecordSize);
  for (uint32_t i = 0; i < records; ++i) data += Record(DoorName(i), 1, 7);
  WriteFile(dir + "/WORK/KORVEL.DAT", data);
  WriteFile(dir + "/BBS/MWORK/CALLERS.LOG", log);
}

// The last call's doors: the last ten records of the file, the worst place for the search.
std::vector<std::string> LastDoors(uint32_t records) {
  std::vector<std::string> doors;
  for (uint32_t i = records >= kDoorRuns ? records - kDoorRuns : 0; doors.size() < kDoorRuns; ++i)
    doors.push_back(DoorName(i));
  return doors;
}

// Runs korvel once in `work`, with one byte waiting on its input (an error screen then ends
// at once) and its console to /dev/null.
Figures RunKorvel(const Options& o, const std::string& work) {
  const double start = Now(CLOCK_MONOTONIC);
  const pid_t pid = StartKorvel(o.Korvel, work, "KORVEL.CFG");
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) Die("wait4");
  Figures f;
  f.WallMs = Now(CLOCK_MONOTONIC) - start;
  f.CpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  f.PeakKiB = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "korvel_bench: the run in %s ended with status %d\n", work.c_str(),
                 status);
    std::exit(2);
  }
  return f;
}

template <typename Work>
Figures Measure(Work&& work) {
  const double wall = Now(CLOCK_MONOTONIC);
  const double cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
  work();
  Figures f;
  f.WallMs = Now(CLOCK_MONOTONIC) - wall;
  f.CpuMs = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu;
  return f;
}

// The floors of the log: the file read through with read calls of `size` bytes (128, the text
// file's transfer, and 64 KiB, what a plain reader of a big file would use).
Figures ReadFloor(const std::string& path, std::size_t size) {
  std::vector<char> buffer(size);
  return Measure([&] {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) Die("open " + path);
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    close(fd);
  });
}

// The least that a reader keeping the text file's 128-byte transfer must do: the file read
// with 64 KiB read calls, each 128 bytes of it copied out as one transfer and mapped for its
// line ends (CR) and Ctrl-Zs with the program's own map. No lines are made, nothing is kept.
Figures MappedFillFloor(const std::string& path) {
  std::vector<unsigned char> ahead(64 * 1024);
  unsigned char fill[128];
  korvel::share::LineEndMap map{};
  return Measure([&] {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) Die("open " + path);
    for (ssize_t got; (got = read(fd, ahead.data(), ahead.size())) > 0;) {
      for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += sizeof fill) {
        const std::size_t n = std::min(sizeof fill, static_cast<std::size_t>(got) - at);
        std::memcpy(fill, ahead.data() + at, n);
        korvel::share::MapLineEnds(fill, n, map);
      }
    }
    close(fd);
  });
}

bool SetLock(int fd, short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The floor of the data file: for each record read, a seek, a lock of its region (offset n,
// length 52), the read and the unlock. `reads` lists how many records from the start each
// sweep reads.
Figures RecordFloor(const std::string& path, const std::vector<uint32_t>& sweeps) {
  return Measure([&] {
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) Die("open " + path);
    char record[kRecordSize];
    for (uint32_t count : sweeps) {
      for (uint32_t n = 0; n < count; ++n) {
        lseek(fd, static_cast<off_t>(n) * kRecordSize, SEEK_SET);
        if (!SetLock(fd, F_WRLCK, n, kRecordSize)) Die("lock");
        if (read(fd, record, sizeof record) != kRecordSize) Die("read");
        SetLock(fd, F_UNLCK, n, kRecordSize);
      }
    }
    close(fd);
  });
}

// The bulletins' bytes written again with 128-byte write calls.
Figures WriteFloor(const std::string& dir, std::size_t bytes) {
  const std::string path = dir + "/write-floor.tmp";
  Figures f = Measure([&] {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) Die("open " + path);
    char buffer[128];
    std::memset(buffer, ' ', sizeof buffer);
    for (std::size_t left = bytes; left > 0;) {
      const std::size_t n = std::min(left, sizeof buffer);
      if (write(fd, buffer, n) != static_cast<ssize_t>(n)) Die("write");
      left -= n;
    }
    close(fd);
  });
  unlink(path.c_str());
  return f;
}

Figures Best(const std::vector<Figures>& all) {
  Figures best = all.front();
  for (const Figures& f : all) {
    best.WallMs = std::min(best.WallMs, f.WallMs);
    best.CpuMs = std::min(best.CpuMs, f.CpuMs);
    best.PeakKiB = std::max(best.PeakKiB, f.PeakKiB);
  }
  return best;
}

template <typename F>
Figures Repeat(int times, F&& f) {
  std::vector<Figures> all;
  for (int i = 0; i < times; ++i) all.push_back(f());
  return Best(all);
}

long FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

void PrintRow(const char* what, const Figures& f, bool peak) {
  if (peak)
    std::printf("  %-52s %9.1f %9.1f %9ld\n", what, f.WallMs, f.CpuMs, f.PeakKiB);
  else
    std::printf("  %-52s %9.1f %9.1f %9s\n", what, f.WallMs, f.CpuMs, "");
}

void PrintVerdict(const Figures& run, const Figures& floor, double goal = 1.5,
                  const char* which = "the floor's") {
  const double ratio = run.WallMs / floor.WallMs;
  std::printf(
      "  => %.2fx %s wall time (goal %.1fx: %s), %.2fx its CPU time; peak %.1f MiB "
      "(goal under 8 MiB: %s)\n\n",
      ratio, which, goal, ratio <= goal ? "met" : "missed", run.CpuMs / floor.CpuMs,
      run.PeakKiB / 1024.0, run.PeakKiB < 8 * 1024 ? "met" : "missed");
}

void BenchLog(const Options& o) {
  const std::string dir = o.Dir + "/log";
  const std::vector<std::string> doors = LastDoors(kDoorRuns);
  std::size_t logBytes = 0;
  {
    // The log is made in memory and let go before anything is measured: a forked child counts
    // the parent's memory in its peak until it execs.
    const std::string last = Call(1, 600, doors);
    std::string log;
    const std::size_t target = static_cast<std::size_t>(o.LogMegabytes) * 1000 * 1000;
    log.reserve(target + last.size());
    for (int i = 0; log.size() + last.size() < target; ++i)
      log += Call(1 + i % 4, i % 1440, {"CHESS", "TRADE WARS 2002"});
    log += last;
    MakeBoard(dir, kDoorRuns, log);
    logBytes = log.size();
  }
  const std::string logPath = dir + "/BBS/MWORK/CALLERS.LOG";

  std::printf(
      "log: CALLERS.LOG of %.1f MB, last call with %d door runs; KORVEL.DAT of %d "
      "records\n",
      logBytes / 1e6, kDoorRuns, kDoorRuns);
  std::printf("  %-52s %9s %9s %9s\n", "", "wall ms", "cpu ms", "peak KiB");
  const Figures run = Repeat(o.Repeat, [&] { return RunKorvel(o, dir + "/WORK"); });
  const Figures floor = Repeat(o.Repeat, [&] { return ReadFloor(logPath, 128); });
  const Figures bulk = Repeat(o.Repeat, [&] { return ReadFloor(logPath, 64 * 1024); });
  const Figures mapped = Repeat(o.Repeat, [&] { return MappedFillFloor(logPath); });
  PrintRow("korvel run", run, true);
  PrintRow("floor: the log read with 128-byte read calls", floor, false);
  PrintRow("floor: the log read with 64 KiB read calls", bulk, false);
  PrintRow("beside it: those reads cut in mapped 128-byte fills", mapped, false);
  std::printf("  => %.2fx the 128-byte floor's wall time\n", run.WallMs / floor.WallMs);
  std::printf(
      "  => the fills and their looks alone: %.2fx the 64 KiB floor; the run: %.2fx "
      "them\n",
      mapped.WallMs / bulk.WallMs, run.WallMs / mapped.WallMs);
  PrintVerdict(run, bulk, 3.0, "the 64 KiB floor's");
}

void BenchData(const Options& o, uint32_t records) {
  const std::string dir = o.Dir + "/dat-" + std::to_string(records);
  MakeBoard(dir, records, Call(1, 600, LastDoors(records)));
  const std::string work = dir + "/WORK";

  // Record reads of one run: each door's search reads up to its own record, then the ASCII
  // and the ANSI pass read every record.
  std::vector<uint32_t> sweeps;
  uint64_t reads = 0;
  for (uint32_t i = records - kDoorRuns; i < records; ++i) sweeps.push_back(i + 1);
  sweeps.push_back(records);
  sweeps.push_back(records);
  for (uint32_t s : sweeps) reads += s;

  std::printf(
      "dat-%u: KORVEL.DAT of %u records, last call with %d door runs on its last %d "
      "doors\n",
      records, records, kDoorRuns, kDoorRuns);
  std::printf("  %-52s %9s %9s %9s\n", "", "wall ms", "cpu ms", "peak KiB");
  const Figures run = Repeat(o.Repeat, [&] { return RunKorvel(o, work); });
  const std::size_t bulletinBytes = static_cast<std::size_t>(
      FileSize(dir + "/BBS/DISPLAY/DOORS.BBS") + FileSize(dir + "/BBS/DISPLAY/DOORS.ANS"));
  const Figures floor = Repeat(o.Repeat, [&] { return RecordFloor(work + "/KORVEL.DAT", sweeps); });
  const Figures writes = Repeat(o.Repeat, [&] { return WriteFloor(dir, bulletinBytes); });
  char what[128];
  PrintRow("korvel run", run, true);
  std::snprintf(what, sizeof what, "floor: seek+lock+read+unlock x %llu records",
                static_cast<unsigned long long>(reads));
  PrintRow(what, floor, false);
  std::snprintf(what, sizeof what, "beside it: %.1f MB of bulletins in 128-byte writes",
                bulletinBytes / 1e6);
  PrintRow(what, writes, false);
  Figures both = floor;
  both.WallMs += writes.WallMs;
  both.CpuMs += writes.CpuMs;
  PrintRow("floor with the bulletin writes", both, false);
  PrintVerdict(run, floor);
}

void Usage() {
  std::printf(
      "korvel_bench [--korvel PATH] [--dir DIR] [--log-mb N] [--repeat N] [--smoke]\n"
      "  --korvel   the program to measure (default: the one built beside this benchmark)\n"
      "  --dir      where the boards are made (default: a new folder under /tmp, removed after)\n"
      "  --log-mb   size of the big caller log in MB (default 100)\n"
      "  --repeat   runs of each measurement; the best is shown (default 3)\n"
      "  --smoke    tiny boards, one repetition: only shows that everything runs\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&] { return OptionValue(argc, argv, i, Usage); };
    if (arg == "--korvel")
      o.Korvel = AbsolutePath(value());
    else if (arg == "--dir")
      o.Dir = value();
    else if (arg == "--log-mb")
      o.LogMegabytes = std::atol(value().c_str());
    else if (arg == "--repeat")
      o.Repeat = std::max(1, std::atoi(value().c_str()));
    else if (arg == "--smoke") {
      o.LogMegabytes = 1;
      o.SmallRecords = 100;
      o.LargeRecords = 400;
      o.Repeat = 1;
    } else {
      Usage();
      return arg == "--help" ? 0 : 2;
    }
  }
  const WorkDir work = MakeWorkDir(o.Dir, "korvel-bench");
  o.Dir = work.Path;

  std::printf("korvel_bench: %s, boards in %s\n\n", o.Korvel.c_str(), o.Dir.c_str());
  BenchLog(o);
  BenchData(o, o.SmallRecords);
  BenchData(o, o.LargeRecords);
  RemoveWorkDir(work);
  return 0;
}
