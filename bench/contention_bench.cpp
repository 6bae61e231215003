// Many nodes at once on one board: N nodes (16 by default) finish their calls at the same
// moment and run korvel together, all in one current directory, so they share KORVEL.DAT, and
// nodes 1 and 2 also share one bulletin. Every node has its own caller log, which gets a new
// call with door runs before each run.
//
// Each round is run twice on the same board: once with all N nodes let go at the same moment,
// and once with the same N runs one after another. The second is the floor: N nodes passing
// the same locks in turn must cost at least that. Printed: every round's wall time beside its
// floor, and each run's latency (from the common start to its end) as median, 90 % and the
// longest. Goal: a round within 1.5x its floor, and the longest run within 1.5x of it too.
// Nothing is asserted.
//
//   korvel_contention_bench [--korvel PATH] [--dir DIR] [--nodes N] [--rounds N]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_board.h"

namespace {

using namespace korvel::bench;

struct Options {
  std::string Korvel = KORVEL_PROGRAM;
  std::string Dir;
  int Nodes = 16;
  int Rounds = 10;
};

constexpr uint32_t kDoors = 40;    // doors on the menus, all with a record in KORVEL.DAT
constexpr int kRunsPerCall = 3;    // door runs in each node's new call
constexpr int kSharedBulletinNodes = 2;

std::string NodeTag(int node) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "B%02d", node);
  return tag;
}

bool SharesBulletin(int node) { return node <= kSharedBulletinNodes; }

// DOS paths, from the shared current directory, of a node's main and node directories.
std::string MainPath(int node) { return "..\\" + NodeTag(node) + "\\BBS"; }
std::string NodePath(int node) {
  return SharesBulletin(node) ? std::string("..\\SHARED\\NODE") : "..\\" + NodeTag(node) + "\\NODE";
}
std::string HostDir(const std::string& root, const std::string& dosRelative) {
  std::string path = root + "/WORK/";
  for (char c : dosRelative) path += c == '\\' ? '/' : c;
  return path;
}

std::string NodeRecord(uint16_t displayFlag) {
  std::string r(256, '\0');
  r[117] = static_cast<char>(displayFlag & 0xFF);
  r[118] = static_cast<char>(displayFlag >> 8);
  return r;
}

void MakeNodeDir(const std::string& dir, uint16_t displayFlag) {
  MakeDir(dir);
  for (const char* sub : {"/NWORK", "/DISPLAY"}) MakeDir(dir + sub);
  WriteFile(dir + "/SYSDAT2.DAT", "node\r\n");
  WriteFile(dir + "/NODE.DAT", NodeRecord(displayFlag) + NodeRecord(0));
  std::vector<std::string> menu{"Doors"};
  for (uint32_t i = 0; i < kDoors; ++i) menu.push_back("A," + DoorName(i) + ",DOOR.BAT,20");
  WriteFile(dir + "/NWORK/DOORS.MNU", Crlf(menu));
}

void MakeBoard(const Options& o, const std::string& root) {
  MakeDir(root);
  MakeDir(root + "/WORK");
  MakeDir(root + "/SHARED");
  std::string data;
  for (uint32_t i = 0; i < kDoors; ++i) data += Record(DoorName(i), 1, 7);
  WriteFile(root + "/WORK/KORVEL.DAT", data);
  MakeNodeDir(HostDir(root, NodePath(1)), 1);  // nodes 1 and 2: the bulletin in the node's DISPLAY
  for (int node = 1; node <= o.Nodes; ++node) {
    const std::string main = HostDir(root, MainPath(node));
    MakeDir(root + "/" + NodeTag(node));
    MakeDir(main);
    for (const char* sub : {"/MWORK", "/DISPLAY"}) MakeDir(main + sub);
    WriteFile(main + "/SYSDAT1.DAT", "main\r\n");
    WriteFile(main + "/MWORK/CALLERS.LOG", "");
    if (!SharesBulletin(node)) {
      MakeDir(HostDir(root, "..\\" + NodeTag(node)));
      MakeNodeDir(HostDir(root, NodePath(node)), 0);
    }
    WriteFile(root + "/WORK/KORVEL." + std::to_string(node),
              Crlf({"Contention Board", "", MainPath(node), NodePath(node), "DOORS", "50", "255",
                    "255"}));
  }
}

// The next call of `node`: door runs spread over the menu, so that the nodes meet on records
// all over KORVEL.DAT.
void AddCall(const std::string& root, int node, int call) {
  std::vector<std::string> doors;
  for (int k = 0; k < kRunsPerCall; ++k)
    doors.push_back(DoorName(static_cast<uint32_t>(node * 7 + call * 3 + k * 13) % kDoors));
  AppendFile(HostDir(root, MainPath(node)) + "/MWORK/CALLERS.LOG",
             Call(node, (call * 17) % 1440, doors));
}

struct Round {
  double WallMs = 0;
  std::vector<double> RunMs;
  int Failed = 0;
};

// All nodes let go at once; each run's time from the common start to its end.
Round Together(const Options& o, const std::string& root, int call) {
  for (int node = 1; node <= o.Nodes; ++node) AddCall(root, node, call);
  int gate[2];
  if (pipe(gate) != 0) Die("pipe");
  std::map<pid_t, int> nodes;
  for (int node = 1; node <= o.Nodes; ++node)
    nodes[StartKorvel(o.Korvel, root + "/WORK", "KORVEL." + std::to_string(node), gate)] = node;
  close(gate[0]);
  usleep(20 * 1000);  // every child is waiting at the gate
  Round r;
  const double start = Now(CLOCK_MONOTONIC);
  close(gate[1]);
  for (std::size_t left = nodes.size(); left > 0; --left) {
    int status = 0;
    if (waitpid(-1, &status, 0) < 0) Die("waitpid");
    const double end = Now(CLOCK_MONOTONIC);
    r.RunMs.push_back(end - start);
    r.WallMs = end - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++r.Failed;
  }
  return r;
}

// The same runs one after another: the floor.
Round OneAfterAnother(const Options& o, const std::string& root, int call) {
  for (int node = 1; node <= o.Nodes; ++node) AddCall(root, node, call);
  Round r;
  for (int node = 1; node <= o.Nodes; ++node) {
    const double start = Now(CLOCK_MONOTONIC);
    const pid_t pid = StartKorvel(o.Korvel, root + "/WORK", "KORVEL." + std::to_string(node));
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) Die("waitpid");
    const double took = Now(CLOCK_MONOTONIC) - start;
    r.RunMs.push_back(took);
    r.WallMs += took;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++r.Failed;
  }
  return r;
}

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

void Usage() {
  std::printf(
      "korvel_contention_bench [--korvel PATH] [--dir DIR] [--nodes N] [--rounds N]\n"
      "  --korvel   the program to measure (default: the one built beside this benchmark)\n"
      "  --dir      where the board is made (default: a new folder under /tmp, removed after)\n"
      "  --nodes    nodes running at once (default 16)\n"
      "  --rounds   rounds, each run together and one after another (default 10)\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&] { return OptionValue(argc, argv, i, Usage); };
    if (arg == "--korvel") o.Korvel = AbsolutePath(value());
    else if (arg == "--dir") o.Dir = value();
    else if (arg == "--nodes") o.Nodes = std::max(kSharedBulletinNodes, std::atoi(value().c_str()));
    else if (arg == "--rounds") o.Rounds = std::max(1, std::atoi(value().c_str()));
    else {
      Usage();
      return arg == "--help" ? 0 : 2;
    }
  }
  const WorkDir work = MakeWorkDir(o.Dir, "korvel-contention");
  o.Dir = work.Path;
  const std::string root = o.Dir + "/board";
  MakeBoard(o, root);

  std::printf("korvel_contention_bench: %s, board in %s\n\n", o.Korvel.c_str(), root.c_str());
  std::printf("contention: %d nodes at once on one board (KORVEL.DAT shared by all, one bulletin by "
              "nodes 1 and 2), %d rounds\n", o.Nodes, o.Rounds);
  std::printf("  %-6s %12s %12s %8s %14s\n", "round", "wall ms", "floor ms", "ratio", "longest run");
  std::vector<double> together, alone, ratios, longestRatios;
  int failed = 0;
  // A first round of each warms the caches and is not counted.
  Together(o, root, 0);
  OneAfterAnother(o, root, 1);
  for (int round = 1; round <= o.Rounds; ++round) {
    const Round t = Together(o, root, 2 * round);
    const Round f = OneAfterAnother(o, root, 2 * round + 1);
    const double longest = *std::max_element(t.RunMs.begin(), t.RunMs.end());
    std::printf("  %-6d %12.1f %12.1f %7.2fx %11.1f ms\n", round, t.WallMs, f.WallMs,
                t.WallMs / f.WallMs, longest);
    together.insert(together.end(), t.RunMs.begin(), t.RunMs.end());
    alone.insert(alone.end(), f.RunMs.begin(), f.RunMs.end());
    ratios.push_back(t.WallMs / f.WallMs);
    longestRatios.push_back(longest / f.WallMs);
    failed += t.Failed + f.Failed;
  }
  const double worstRound = *std::max_element(ratios.begin(), ratios.end());
  const double worstLongest = *std::max_element(longestRatios.begin(), longestRatios.end());
  std::printf("  one run, all nodes at once (%zu runs): median %.1f ms, 90%% %.1f ms, longest %.1f ms\n",
              together.size(), Quantile(together, 0.5), Quantile(together, 0.9),
              Quantile(together, 1.0));
  std::printf("  one run alone (%zu runs): median %.1f ms, longest %.1f ms\n", alone.size(),
              Quantile(alone, 0.5), Quantile(alone, 1.0));
  std::printf("  => a round: median %.2fx its floor, worst %.2fx (goal 1.5x: %s); the longest run: "
              "worst %.2fx its round's floor (goal 1.5x: %s)\n",
              Quantile(ratios, 0.5), worstRound, worstRound <= 1.5 ? "met" : "missed", worstLongest,
              worstLongest <= 1.5 ? "met" : "missed");
  if (failed > 0) std::printf("  %d runs did not end with exit code 0\n", failed);
  RemoveWorkDir(work);
  return failed > 0 ? 1 : 0;
}
