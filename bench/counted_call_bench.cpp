// What the node's record of the call it counted last costs a lone run: the record is read once
// per run and replaced whole (written under its temporary name, synced, renamed over, the
// directory synced) after each door use. Times each on the disk under the work directory and
// prints the median and the slowest of the rounds; a benchmark, asserting nothing about time.
//   build/bench/korvel_counted_call_bench [--dir DIR] [--rounds N]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_board.h"
#include "usage/counted_call.h"
#include "usage/counted_call_file.h"

namespace {

using korvel::bench::Now;

void Usage() {
  std::puts("usage: korvel_counted_call_bench [--dir DIR] [--rounds N]");
  std::exit(2);
}

struct Figures {
  double Median;
  double Slowest;
};

Figures Of(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.back()};
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  int rounds = 200;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir") {
      dir = korvel::bench::OptionValue(argc, argv, i, Usage);
    } else if (arg == "--rounds") {
      rounds = std::max(1, std::atoi(korvel::bench::OptionValue(argc, argv, i, Usage).c_str()));
    } else {
      Usage();
    }
  }
  const korvel::bench::WorkDir work = korvel::bench::MakeWorkDir(dir, "counted-call");
  if (chdir(work.Path.c_str()) != 0) korvel::bench::Die("cannot enter " + work.Path);
  korvel::bench::WriteFile("KORVEL.1", "");

  korvel::bbs::LogLineArray lines;
  for (int i = 1; i <= 40; ++i)
    lines[i] = "Executed door: DOOR " + std::to_string(i) + " at 10:00.";
  std::vector<double> writes, reads;
  for (int round = 0; round < rounds; ++round) {
    const korvel::usage::CountedCall record = korvel::usage::RecordOfCall(
        "KORVEL.1", 1000, lines, 40, static_cast<uint16_t>(round % 10 + 1));
    double start = Now(CLOCK_MONOTONIC);
    if (korvel::usage::WriteCountedCall("KORVEL.1", record) != 0)
      korvel::bench::Die("the record's write failed");
    writes.push_back(Now(CLOCK_MONOTONIC) - start);
    start = Now(CLOCK_MONOTONIC);
    if (!korvel::usage::ReadCountedCall("KORVEL.1").Record)
      korvel::bench::Die("the record's read failed");
    reads.push_back(Now(CLOCK_MONOTONIC) - start);
  }
  const Figures write = Of(writes);
  const Figures read = Of(reads);
  std::printf("record replaced (after each door use): median %.3f ms, slowest %.3f ms\n",
              write.Median, write.Slowest);
  std::printf("record read (once a run):              median %.3f ms, slowest %.3f ms\n",
              read.Median, read.Slowest);
  std::printf("a lone run counting 3 doors pays:      %.3f ms (median)\n",
              read.Median + 3 * write.Median);
  korvel::bench::RemoveWorkDir(work);
  return 0;
}
