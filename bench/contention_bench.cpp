// Many nodes at once on one board: N nodes (16 by default) finish their calls at the same
// moment and run korvel together, all in one current directory, so they share KORVEL.DAT, and
// nodes 1 and 2 also share one bulletin. Every node has its own caller log, which gets a new
// call with door runs before each run.
//
// Each round is run twice: once with all N nodes let go at the same moment, and once with the
// same N runs one after another. The second is the floor: N nodes passing the same locks in
// turn must cost at least that. Printed: every round's longest run (from the common start to
// its end) beside its floor, and over all rounds each run's latency as median, 90 % and the
// longest. Goal: the longest run within 1.5x its round's floor. Nothing is asserted.
//
// Two machines: --second-dir names the --dir directory as another machine mounts it (the same
// network file system), and the even-numbered nodes then work through it, the odd ones through
// --dir; --prefix and --second-prefix start each machine's runs with a command of its own
// (`nsenter --net=/run/netns/NAME`). The board is made through --dir.
//
// --fresh: every half of a round starts on a new board without KORVEL.DAT or bulletins, so its
// first runs create them. For the nodes at once the benchmark then also prints when KORVEL.DAT
// and the bulletins appeared (inotify on both directories: a create through either mount is
// seen on that mount) beside each run's end, so that a stall at the creation shows.
//
//   korvel_contention_bench [--korvel PATH] [--dir DIR] [--second-dir DIR] [--prefix CMD]
//                           [--second-prefix CMD] [--nodes N] [--rounds N] [--fresh]
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_board.h"

namespace {

using namespace korvel::bench;

struct Options {
  std::string Korvel = KORVEL_PROGRAM;
  std::string Dir;
  std::string SecondDir;
  std::vector<std::string> Prefix[2];
  int Nodes = 16;
  int Rounds = 10;
  bool Fresh = false;
};

constexpr uint32_t kDoors = 40;  // doors on the menus, all with a record in KORVEL.DAT
constexpr int kRunsPerCall = 3;  // door runs in each node's new call
constexpr int kSharedBulletinNodes = 2;
constexpr const char* kBulletin = "DOORS";

std::string NodeTag(int node) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "B%02d", node);
  return tag;
}

bool SharesBulletin(int node) { return node <= kSharedBulletinNodes; }

// 0 for a node working through --dir, 1 for one through --second-dir.
int Machine(const Options& o, int node) { return !o.SecondDir.empty() && node % 2 == 0 ? 1 : 0; }

// One board, as each machine sees it: its folder through --dir and through --second-dir.
struct Board {
  std::string Views[2];
  const std::string& View(const Options& o, int node) const { return Views[Machine(o, node)]; }
};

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
// Where a node's bulletins are written: nodes 1 and 2 show their node directory's DISPLAY,
// the others their main directory's.
std::string DisplayDir(const std::string& root, int node) {
  return HostDir(root, SharesBulletin(node) ? NodePath(node) : MainPath(node)) + "/DISPLAY";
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

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// A board named `name` under the work folder, made through the first directory; a fresh one
// has no KORVEL.DAT. Returns once the second directory shows it too.
Board MakeBoard(const Options& o, const std::string& name, bool fresh) {
  Board b{{o.Dir + "/" + name, (o.SecondDir.empty() ? o.Dir : o.SecondDir) + "/" + name}};
  const std::string& root = b.Views[0];
  MakeDir(root);
  MakeDir(root + "/WORK");
  MakeDir(root + "/SHARED");
  if (!fresh) {
    std::string data;
    for (uint32_t i = 0; i < kDoors; ++i) data += Record(DoorName(i), 1, 7);
    WriteFile(root + "/WORK/KORVEL.DAT", data);
  }
  WriteFile(root + "/WORK/.key", "\n");        // every run's input, made here for both machines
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
              Crlf({"Contention Board", "", MainPath(node), NodePath(node), kBulletin, "50", "255",
                    "255"}));
  }
  // A file made through one mount may take a moment to show through the other.
  const std::string last = b.Views[1] + "/WORK/KORVEL." + std::to_string(o.Nodes);
  for (int tries = 0; !Exists(last); ++tries) {
    if (tries == 6000) Die("the second directory does not show " + last);
    usleep(10 * 1000);
  }
  return b;
}

void RemoveBoard(const Board& b) {
  const std::string command = "rm -rf '" + b.Views[0] + "'";
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "could not remove %s\n", b.Views[0].c_str());
}

// The next call of `node`, written through the node's own machine: door runs spread over the
// menu, so that the nodes meet on records all over KORVEL.DAT.
void AddCall(const Options& o, const Board& b, int node, int call) {
  std::vector<std::string> doors;
  for (int k = 0; k < kRunsPerCall; ++k)
    doors.push_back(DoorName(static_cast<uint32_t>(node * 7 + call * 3 + k * 13) % kDoors));
  AppendFile(HostDir(b.View(o, node), MainPath(node)) + "/MWORK/CALLERS.LOG",
             Call(node, (call * 17) % 1440, doors));
}

pid_t StartNode(const Options& o, const Board& b, int node, const int* gate = nullptr) {
  return StartKorvel(o.Korvel, b.View(o, node) + "/WORK", "KORVEL." + std::to_string(node), gate,
                     o.Prefix[Machine(o, node)]);
}

// When files first appear in the watched folders, on the monotonic clock in milliseconds: a
// thread reads the inotify events as they come. A folder seen through two mounts is watched
// through both, since each mount reports only the creates made through it.
struct Appearances {
  int Fd = -1;
  int Stop[2] = {-1, -1};
  std::map<int, std::string> Folders;  // watch descriptor: a name for the folder
  std::mutex Guard;
  std::map<std::string, double> First;  // "folder/file": when it first appeared
  std::thread Reader;
};

void ReadAppearances(Appearances& a) {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{a.Fd, POLLIN, 0}, {a.Stop[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      const double now = Now(CLOCK_MONOTONIC);
      const ssize_t n = read(a.Fd, buffer, sizeof buffer);
      std::lock_guard<std::mutex> hold(a.Guard);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->len == 0 || a.Folders.count(e->wd) == 0) continue;
        a.First.try_emplace(a.Folders[e->wd] + "/" + e->name, now);
      }
    } else if (fds[1].revents != 0) {
      return;
    }
  }
}

// Watches, through both machines, the folder of KORVEL.DAT and every folder of bulletins.
void WatchBoard(const Options& o, const Board& b, Appearances& a) {
  a.Fd = inotify_init1(IN_CLOEXEC);
  if (a.Fd < 0 || pipe2(a.Stop, O_CLOEXEC) != 0) Die("inotify");
  auto watch = [&](const std::string& path, const std::string& name) {
    const int wd = inotify_add_watch(a.Fd, path.c_str(), IN_CREATE | IN_MOVED_TO);
    if (wd < 0) Die("cannot watch " + path);
    a.Folders[wd] = name;
  };
  for (const std::string& view : b.Views) {
    watch(view + "/WORK", "WORK");
    for (int node = 1; node <= o.Nodes; ++node)
      if (node != 2) watch(DisplayDir(view, node), "DISPLAY" + std::to_string(node));
  }
  a.Reader = std::thread(ReadAppearances, std::ref(a));
}

void StopWatching(Appearances& a) {
  close(a.Stop[1]);
  a.Reader.join();
  close(a.Stop[0]);
  close(a.Fd);
}

struct Round {
  double WallMs = 0;          // at once: the longest run; one after another: all of them
  std::vector<double> RunMs;  // by node: at once, from the common start to the run's end
  int Failed = 0;
  double DataFileMs = -1;  // at once: when KORVEL.DAT appeared (-1: not seen)
  double FirstBulletinMs = -1, LastBulletinMs = -1;
  int Bulletins = 0;  // bulletin files seen to appear
};

// All nodes let go at once; each run's time from the common start to its end.
Round Together(const Options& o, const Board& b, int call, bool watched) {
  for (int node = 1; node <= o.Nodes; ++node) AddCall(o, b, node, call);
  Appearances seen;
  if (watched) WatchBoard(o, b, seen);
  int gate[2];
  if (pipe(gate) != 0) Die("pipe");
  std::map<pid_t, int> nodes;
  for (int node = 1; node <= o.Nodes; ++node) nodes[StartNode(o, b, node, gate)] = node;
  close(gate[0]);
  usleep(20 * 1000);  // every child is waiting at the gate
  Round r;
  r.RunMs.assign(static_cast<std::size_t>(o.Nodes), 0);
  const double start = Now(CLOCK_MONOTONIC);
  close(gate[1]);
  for (std::size_t left = nodes.size(); left > 0; --left) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) Die("waitpid");
    const double end = Now(CLOCK_MONOTONIC);
    r.RunMs[static_cast<std::size_t>(nodes[pid] - 1)] = end - start;
    r.WallMs = end - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++r.Failed;
  }
  if (!watched) return r;
  StopWatching(seen);
  for (const auto& [file, at] : seen.First) {
    const std::string suffix = file.size() > 4 ? file.substr(file.size() - 4) : "";
    if (file == "WORK/KORVEL.DAT") {
      r.DataFileMs = at - start;
    } else if (file.compare(0, 7, "DISPLAY") == 0 && (suffix == ".BBS" || suffix == ".ANS")) {
      r.FirstBulletinMs = r.Bulletins == 0 ? at - start : std::min(r.FirstBulletinMs, at - start);
      r.LastBulletinMs = std::max(r.LastBulletinMs, at - start);
      ++r.Bulletins;
    }
  }
  return r;
}

// The same runs one after another: the floor.
Round OneAfterAnother(const Options& o, const Board& b, int call) {
  for (int node = 1; node <= o.Nodes; ++node) AddCall(o, b, node, call);
  Round r;
  for (int node = 1; node <= o.Nodes; ++node) {
    const double start = Now(CLOCK_MONOTONIC);
    const pid_t pid = StartNode(o, b, node);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) Die("waitpid");
    const double took = Now(CLOCK_MONOTONIC) - start;
    r.RunMs.push_back(took);
    r.WallMs += took;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++r.Failed;
  }
  return r;
}

// One round: the nodes at once, then one after another; in fresh mode each on a new board.
std::pair<Round, Round> RunRound(const Options& o, const Board& kept, int round) {
  auto half = [&](bool together) {
    const int call = 2 * round + (together ? 0 : 1);
    if (!o.Fresh) return together ? Together(o, kept, call, false) : OneAfterAnother(o, kept, call);
    const Board b = MakeBoard(o, "fresh-" + std::to_string(call), true);
    Round r = together ? Together(o, b, call, true) : OneAfterAnother(o, b, call);
    RemoveBoard(b);
    return r;
  };
  Round t = half(true);
  Round f = half(false);
  return {t, f};
}

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

// A fresh round's creates and run ends, from the common start.
void PrintCreation(const Options& o, const Round& t) {
  if (t.DataFileMs < 0)
    std::printf("         KORVEL.DAT not seen to appear;");
  else
    std::printf("         KORVEL.DAT made at %.1f ms;", t.DataFileMs);
  if (t.Bulletins == 0)
    std::printf(" no bulletin seen to appear\n");
  else
    std::printf(" %d bulletin files made between %.1f and %.1f ms\n", t.Bulletins,
                t.FirstBulletinMs, t.LastBulletinMs);
  std::printf("         runs ended (node: ms)");
  for (int node = 1; node <= o.Nodes; ++node) {
    if (node % 8 == 1 && node > 1) std::printf("\n                              ");
    std::printf(" %2d: %7.1f", node, t.RunMs[static_cast<std::size_t>(node - 1)]);
  }
  std::printf("\n");
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

void Usage() {
  std::printf(
      "korvel_contention_bench [--korvel PATH] [--dir DIR] [--second-dir DIR] [--prefix CMD]\n"
      "                        [--second-prefix CMD] [--nodes N] [--rounds N] [--fresh]\n"
      "  --korvel        the program to measure (default: the one built beside this benchmark)\n"
      "  --dir           where the boards are made (default: a new folder under /tmp, removed "
      "after)\n"
      "  --second-dir    the --dir folder as a second machine mounts it: the even nodes work "
      "there\n"
      "  --prefix        command in front of the runs of the nodes in --dir (words split at "
      "spaces)\n"
      "  --second-prefix command in front of the runs of the nodes in --second-dir\n"
      "  --nodes         nodes running at once (default 16)\n"
      "  --rounds        rounds, each run together and one after another (default 10)\n"
      "  --fresh         every half of a round on a new board, without KORVEL.DAT or bulletins\n");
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
    else if (arg == "--second-dir")
      o.SecondDir = value();
    else if (arg == "--prefix")
      o.Prefix[0] = Words(value());
    else if (arg == "--second-prefix")
      o.Prefix[1] = Words(value());
    else if (arg == "--nodes")
      o.Nodes = std::max(kSharedBulletinNodes, std::atoi(value().c_str()));
    else if (arg == "--rounds")
      o.Rounds = std::max(1, std::atoi(value().c_str()));
    else if (arg == "--fresh")
      o.Fresh = true;
    else {
      Usage();
      return arg == "--help" ? 0 : 2;
    }
  }
  if (!o.SecondDir.empty() && o.Dir.empty()) {
    std::fprintf(stderr, "korvel_contention_bench: --second-dir needs --dir\n");
    return 2;
  }
  const WorkDir work = MakeWorkDir(o.Dir, "korvel-contention");
  o.Dir = work.Path;
  const Board kept = o.Fresh ? Board{} : MakeBoard(o, "board", false);

  std::printf("korvel_contention_bench: %s, boards in %s%s%s\n\n", o.Korvel.c_str(), o.Dir.c_str(),
              o.SecondDir.empty() ? "" : " (odd nodes) and ",
              o.SecondDir.empty() ? "" : (o.SecondDir + " (even nodes)").c_str());
  std::printf(
      "contention: %d nodes at once on one board (KORVEL.DAT shared by all, one bulletin by "
      "nodes 1 and 2), %d rounds%s\n",
      o.Nodes, o.Rounds,
      o.Fresh ? ", each half on a fresh board (no KORVEL.DAT, no bulletins)" : "");
  std::printf("  %-6s %16s %12s %8s\n", "round", "longest run ms", "floor ms", "ratio");
  std::vector<double> together, alone, floors, ratios, dataFile;
  std::vector<int> missed;
  int failed = 0;
  auto show = [&](const std::string& round, const Round& t, const Round& f) {
    const double ratio = t.WallMs / f.WallMs;
    std::printf("  %-6s %16.1f %12.1f %7.2fx%s\n", round.c_str(), t.WallMs, f.WallMs, ratio,
                ratio <= 1.5 ? "" : "  (missed 1.5x)");
    if (o.Fresh) PrintCreation(o, t);
    return ratio;
  };
  // A first round warms the caches; it is shown, but not counted.
  const auto [warmT, warmF] = RunRound(o, kept, 0);
  show("warm", warmT, warmF);
  for (int round = 1; round <= o.Rounds; ++round) {
    const auto [t, f] = RunRound(o, kept, round);
    const double ratio = show(std::to_string(round), t, f);
    together.insert(together.end(), t.RunMs.begin(), t.RunMs.end());
    alone.insert(alone.end(), f.RunMs.begin(), f.RunMs.end());
    floors.push_back(f.WallMs);
    ratios.push_back(ratio);
    if (ratio > 1.5) missed.push_back(round);
    if (t.DataFileMs >= 0) dataFile.push_back(t.DataFileMs);
    failed += t.Failed + f.Failed;
  }
  std::printf(
      "  one run, all nodes at once (%zu runs): median %.1f ms, 90%% %.1f ms, longest %.1f ms\n",
      together.size(), Quantile(together, 0.5), Quantile(together, 0.9), Quantile(together, 1.0));
  std::printf(
      "  one run alone (%zu runs): median %.1f ms, longest %.1f ms; a round's floor: median "
      "%.1f ms\n",
      alone.size(), Quantile(alone, 0.5), Quantile(alone, 1.0), Quantile(floors, 0.5));
  if (!dataFile.empty())
    std::printf(
        "  KORVEL.DAT made, all nodes at once: median %.1f ms, longest %.1f ms after the start\n",
        Quantile(dataFile, 0.5), Quantile(dataFile, 1.0));
  std::string missedRounds;
  for (int round : missed) missedRounds += " " + std::to_string(round);
  std::printf("  => the longest run: median %.2fx its round's floor, worst %.2fx (goal 1.5x: %s)\n",
              Quantile(ratios, 0.5), Quantile(ratios, 1.0),
              missed.empty() ? "met in every round" : ("missed in rounds" + missedRounds).c_str());
  if (failed > 0) std::printf("  %d runs did not end with exit code 0\n", failed);
  if (!o.Fresh) RemoveBoard(kept);
  RemoveWorkDir(work);
  return failed > 0 ? 1 : 0;
}
