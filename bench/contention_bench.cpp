// Many nodes at once on one board: N nodes (16 by default) finish their calls at the same
// moment and run korvel together, all in one current directory, so they share KORVEL.DAT, and
// nodes 1 and 2 also share one bulletin. Every node has its own caller log, which gets a new
// call with door runs before each run.
//
// Each round is run twice: once with all N nodes let go at the same moment, and once with the
// same N runs one after another. The second is the floor: N nodes passing the same locks in
// turn must cost at least that. Printed: every round's longest run (from the common start to
// its end) beside its floor, and over all rounds each run's latency as median, 90 % and the
// longest. Goal: the longest run within 1.0x its round's floor. Nothing is asserted.
//
// Several machines: each --machine-dir names the --dir directory as another machine mounts it
// (the same network file system), and node i works through machine (i - 1) mod K of the K
// machines, --dir's being the first; --prefix starts the first machine's runs with a command
// of its own (`nsenter --net=/run/netns/NAME`), and a --machine-prefix after a --machine-dir
// that machine's. --second-dir and --second-prefix are the second machine's. The board is made
// through --dir.
//
// --doors N: the menus offer N doors (40 by default), and each has a record in KORVEL.DAT on a
// board that is not fresh. After every half of a round the benchmark reads KORVEL.DAT and
// checks that the half was exact: every use of every run that ended with 0 counted once (a
// run that failed may have counted some of its uses), no record torn, doubled or purged.
//
// --runs N or LOW-HIGH: each new call has N door runs (3 by default), or from LOW to HIGH,
// spread over the nodes and calls.
//
// --fresh: every half of a round starts on a new board without KORVEL.DAT or bulletins, so its
// first runs create them. For the nodes at once the benchmark then also prints when KORVEL.DAT
// and the bulletins appeared (inotify on both directories: a create through either mount is
// seen on that mount) beside each run's end, so that a stall at the creation shows.
//
// --make-board: only makes the board (not fresh) under --dir, with each node's first call in
// its log, prints the folder to run a node in (KORVEL.1 is node 1's configuration file) and
// ends, leaving it there: the board of a lone run for bench/round_trips.py --bench.
//
//   korvel_contention_bench [--korvel PATH] [--dir DIR] [--prefix CMD]
//                           [--machine-dir DIR [--machine-prefix CMD]]... [--nodes N]
//                           [--rounds N] [--doors N] [--runs N|LOW-HIGH]
//                           [--fresh | --make-board]
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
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
  std::vector<std::string> MachineDirs;          // the machines after the first, in order
  std::vector<std::vector<std::string>> Prefix;  // by machine
  int Nodes = 16;
  int Rounds = 10;
  uint32_t Doors = 40;  // doors on the menus, all with a record in KORVEL.DAT
  bool Fresh = false;
  bool MakeOnly = false;
  // Door runs in each node's new call: from RunsLow to RunsHigh, spread over nodes and calls.
  int RunsLow = 3;
  int RunsHigh = 3;
};

constexpr int kMinutesPerRun = 7;  // each door run's minutes, as Call writes them
constexpr int kSharedBulletinNodes = 2;
constexpr const char* kBulletin = "DOORS";

std::string NodeTag(int node) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "B%02d", node);
  return tag;
}

bool SharesBulletin(int node) { return node <= kSharedBulletinNodes; }

int Machines(const Options& o) { return 1 + static_cast<int>(o.MachineDirs.size()); }

// 0 for a node working through --dir, m for one through the m-th --machine-dir.
int Machine(const Options& o, int node) { return (node - 1) % Machines(o); }

// One board, as each machine sees it: its folder through --dir and through each --machine-dir.
struct Board {
  std::vector<std::string> Views;
  const std::string& View(const Options& o, int node) const {
    return Views[static_cast<std::size_t>(Machine(o, node))];
  }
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

void MakeNodeDir(const Options& o, const std::string& dir, uint16_t displayFlag) {
  MakeDir(dir);
  for (const char* sub : {"/NWORK", "/DISPLAY"}) MakeDir(dir + sub);
  WriteFile(dir + "/SYSDAT2.DAT", "node\r\n");
  WriteFile(dir + "/NODE.DAT", NodeRecord(displayFlag) + NodeRecord(0));
  std::vector<std::string> menu{"Doors"};
  for (uint32_t i = 0; i < o.Doors; ++i) menu.push_back("A," + DoorName(i) + ",DOOR.BAT,20");
  WriteFile(dir + "/NWORK/DOORS.MNU", Crlf(menu));
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Uses of each door that KORVEL.DAT must show: at least Low (the runs that ended with 0), at
// most High (those and every use of the runs that failed).
struct Tally {
  std::map<std::string, long> Low, High;
};

// A board named `name` under the work folder, made through the first directory; a fresh one
// has no KORVEL.DAT. Returns once every other machine's directory shows it too.
Board MakeBoard(const Options& o, const std::string& name, bool fresh, Tally& tally) {
  Board b{{o.Dir + "/" + name}};
  for (const std::string& dir : o.MachineDirs) b.Views.push_back(dir + "/" + name);
  const std::string& root = b.Views[0];
  MakeDir(root);
  MakeDir(root + "/WORK");
  MakeDir(root + "/SHARED");
  tally = Tally{};
  if (!fresh) {
    std::string data;
    for (uint32_t i = 0; i < o.Doors; ++i) {
      data += Record(DoorName(i), 1, kMinutesPerRun);
      tally.Low[DoorName(i)] = tally.High[DoorName(i)] = 1;
    }
    WriteFile(root + "/WORK/KORVEL.DAT", data);
  }
  WriteFile(root + "/WORK/.key", "\n");  // every run's input, made here for every machine
  // Nodes 1 and 2: the bulletin in the node's DISPLAY.
  MakeNodeDir(o, HostDir(root, NodePath(1)), 1);
  for (int node = 1; node <= o.Nodes; ++node) {
    const std::string main = HostDir(root, MainPath(node));
    MakeDir(root + "/" + NodeTag(node));
    MakeDir(main);
    for (const char* sub : {"/MWORK", "/DISPLAY"}) MakeDir(main + sub);
    WriteFile(main + "/SYSDAT1.DAT", "main\r\n");
    WriteFile(main + "/MWORK/CALLERS.LOG", "");
    if (!SharesBulletin(node)) {
      MakeDir(HostDir(root, "..\\" + NodeTag(node)));
      MakeNodeDir(o, HostDir(root, NodePath(node)), 0);
    }
    WriteFile(root + "/WORK/KORVEL." + std::to_string(node),
              Crlf({"Contention Board", "", MainPath(node), NodePath(node), kBulletin, "50", "255",
                    "255"}));
  }
  // A file made through one mount may take a moment to show through the others.
  for (std::size_t m = 1; m < b.Views.size(); ++m) {
    const std::string last = b.Views[m] + "/WORK/KORVEL." + std::to_string(o.Nodes);
    for (int tries = 0; !Exists(last); ++tries) {
      if (tries == 6000) Die("machine " + std::to_string(m + 1) + " does not show " + last);
      usleep(10 * 1000);
    }
  }
  return b;
}

void RemoveBoard(const Board& b) {
  const std::string command = "rm -rf '" + b.Views[0] + "'";
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "could not remove %s\n", b.Views[0].c_str());
}

// The next call of `node`, written through the node's own machine: door runs spread over the
// menu, so that the nodes meet on records all over KORVEL.DAT. Returns its doors.
std::vector<std::string> AddCall(const Options& o, const Board& b, int node, int call) {
  std::vector<std::string> doors;
  const int span = o.RunsHigh - o.RunsLow + 1;
  const int runs = o.RunsLow + (node * 5 + call * 3) % span;
  for (int k = 0; k < runs; ++k)
    doors.push_back(DoorName(static_cast<uint32_t>(node * 7 + call * 3 + k * 13) % o.Doors));
  AppendFile(HostDir(b.View(o, node), MainPath(node)) + "/MWORK/CALLERS.LOG",
             Call(node, (call * 17) % 1440, doors));
  return doors;
}

// The file's bytes as the server holds them: a FUSE client (GlusterFS's) may keep pages of a
// file that other machines have changed since, so the read goes past the page cache where the
// file system allows it. A missing file reads as empty.
std::string ReadPastCache(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECT);
  if (fd < 0 && errno == EINVAL) fd = open(path.c_str(), O_RDONLY);
  std::string data;
  if (fd < 0) return data;
  constexpr std::size_t kChunk = 1 << 16;
  void* buffer = nullptr;
  if (posix_memalign(&buffer, 4096, kChunk) != 0) Die("posix_memalign");
  for (ssize_t n; (n = pread(fd, buffer, kChunk, static_cast<off_t>(data.size()))) > 0;)
    data.append(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
  std::free(buffer);
  close(fd);
  return data;
}

uint32_t Little(const std::string& bytes, std::size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i)
    v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

// Whether KORVEL.DAT, read through the first machine, shows what `tally` allows: every door's
// uses within its bounds, each door in one record, every record whole (a known door, its minutes
// those of its uses) and none purged. The problems go to `problems`; the tally then takes the
// file's figures, so that a later half is judged on its own runs.
bool CheckExact(const Board& b, Tally& tally, std::string& problems) {
  const std::string data = ReadPastCache(b.Views[0] + "/WORK/KORVEL.DAT");
  std::vector<std::string> found;
  auto problem = [&](const std::string& what) {
    if (found.size() < 6)
      found.push_back(what);
    else if (found.size() == 6)
      found.push_back("...");
  };
  if (data.size() % kRecordSize != 0)
    problem("a torn tail of " + std::to_string(data.size() % kRecordSize) + " bytes");
  std::map<std::string, long> uses;
  for (std::size_t at = 0; at + kRecordSize <= data.size(); at += kRecordSize) {
    const std::string record = data.substr(at, kRecordSize);
    const std::size_t length = static_cast<unsigned char>(record[0]);
    const std::string name = record.substr(1, std::min<std::size_t>(length, 37));
    const uint32_t count = Little(record, 38, 2);
    const auto minutes = static_cast<int32_t>(Little(record, 48, 4));
    const std::string where = "record " + std::to_string(at / kRecordSize);
    if (name == "<deleted>") {
      problem(where + " purged");
    } else if (length > 37 || tally.High.count(name) == 0) {
      problem(where + " torn (name '" + name + "')");
    } else if (uses.count(name) != 0) {
      problem(where + " doubles '" + name + "'");
    } else if (minutes != static_cast<int32_t>(count) * kMinutesPerRun) {
      problem(where + " torn ('" + name + "': " + std::to_string(count) + " uses, " +
              std::to_string(minutes) + " minutes)");
    } else {
      uses[name] = count;
    }
  }
  for (const auto& [name, high] : tally.High) {
    const long low = tally.Low[name];
    const long seen = uses.count(name) != 0 ? uses[name] : 0;
    if (seen < low || seen > high)
      problem("'" + name + "' " + std::to_string(seen) + " uses, not " + std::to_string(low) +
              (low == high ? "" : " to " + std::to_string(high)));
  }
  for (const auto& [name, seen] : uses) tally.Low[name] = tally.High[name] = seen;
  for (std::size_t i = 0; i < found.size(); ++i) problems += (i ? "; " : "") + found[i];
  return found.empty();
}

pid_t StartNode(const Options& o, const Board& b, int node, const int* gate = nullptr) {
  return StartKorvel(o.Korvel, b.View(o, node) + "/WORK", "KORVEL." + std::to_string(node), gate,
                     o.Prefix[static_cast<std::size_t>(Machine(o, node))]);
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
  bool Exact = false;      // KORVEL.DAT showed every use of the half's runs (see CheckExact)
  std::string Problems;    // what was not
  double DataFileMs = -1;  // at once: when KORVEL.DAT appeared (-1: not seen)
  double FirstBulletinMs = -1, LastBulletinMs = -1;
  int Bulletins = 0;  // bulletin files seen to appear
};

// The doors of each node's new call, by node (1 is at [0]).
using Calls = std::vector<std::vector<std::string>>;

Calls AddCalls(const Options& o, const Board& b, int call) {
  Calls calls;
  for (int node = 1; node <= o.Nodes; ++node) calls.push_back(AddCall(o, b, node, call));
  return calls;
}

// A run of `node` has ended: its uses go into the tally's bounds.
void Count(Tally& tally, const Calls& calls, int node, bool succeeded) {
  for (const std::string& door : calls[static_cast<std::size_t>(node - 1)]) {
    tally.High[door] += 1;
    if (succeeded)
      tally.Low[door] += 1;
    else
      tally.Low.try_emplace(door, 0);
  }
}

bool Succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// All nodes let go at once; each run's time from the common start to its end.
Round Together(const Options& o, const Board& b, int call, bool watched, Tally& tally) {
  const Calls calls = AddCalls(o, b, call);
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
    if (!Succeeded(status)) ++r.Failed;
    Count(tally, calls, nodes[pid], Succeeded(status));
  }
  r.Exact = CheckExact(b, tally, r.Problems);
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
Round OneAfterAnother(const Options& o, const Board& b, int call, Tally& tally) {
  const Calls calls = AddCalls(o, b, call);
  Round r;
  for (int node = 1; node <= o.Nodes; ++node) {
    const double start = Now(CLOCK_MONOTONIC);
    const pid_t pid = StartNode(o, b, node);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) Die("waitpid");
    const double took = Now(CLOCK_MONOTONIC) - start;
    r.RunMs.push_back(took);
    r.WallMs += took;
    if (!Succeeded(status)) ++r.Failed;
    Count(tally, calls, node, Succeeded(status));
  }
  r.Exact = CheckExact(b, tally, r.Problems);
  return r;
}

// One round: the nodes at once, then one after another; in fresh mode each on a new board.
std::pair<Round, Round> RunRound(const Options& o, const Board& kept, Tally& keptTally, int round) {
  auto half = [&](bool together) {
    const int call = 2 * round + (together ? 0 : 1);
    if (!o.Fresh)
      return together ? Together(o, kept, call, false, keptTally)
                      : OneAfterAnother(o, kept, call, keptTally);
    Tally tally;
    const Board b = MakeBoard(o, "fresh-" + std::to_string(call), true, tally);
    Round r = together ? Together(o, b, call, true, tally) : OneAfterAnother(o, b, call, tally);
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
      "korvel_contention_bench [--korvel PATH] [--dir DIR] [--prefix CMD]\n"
      "                        [--machine-dir DIR [--machine-prefix CMD]]... [--nodes N]\n"
      "                        [--rounds N] [--doors N] [--fresh]\n"
      "  --korvel         the program to measure (default: the one built beside this benchmark)\n"
      "  --dir            where the boards are made (default: a new folder under /tmp, removed "
      "after)\n"
      "  --prefix         command in front of the runs of the nodes in --dir (words split at "
      "spaces)\n"
      "  --machine-dir    the --dir folder as one more machine mounts it; of K machines, node i "
      "works\n"
      "                   on machine (i - 1) mod K, --dir's being the first\n"
      "  --machine-prefix command in front of the runs of the last --machine-dir's nodes\n"
      "  --second-dir, --second-prefix  the second machine's folder and command\n"
      "  --nodes          nodes running at once (default 16)\n"
      "  --rounds         rounds, each run together and one after another (default 10)\n"
      "  --doors          doors on the menus, each with a record on a board that is not fresh "
      "(default 40)\n"
      "  --runs           door runs in each new call: N, or LOW-HIGH spread over the calls "
      "(default 3)\n"
      "  --fresh          every half of a round on a new board, without KORVEL.DAT or "
      "bulletins\n"
      "  --make-board     only make the board under --dir, each node's first call in its log;"
      " print\n"
      "                   the folder that a node runs in, and leave it\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::map<std::size_t, std::vector<std::string>> prefixes;  // by machine
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&] { return OptionValue(argc, argv, i, Usage); };
    if (arg == "--korvel")
      o.Korvel = AbsolutePath(value());
    else if (arg == "--dir")
      o.Dir = value();
    else if (arg == "--machine-dir")
      o.MachineDirs.push_back(value());
    else if (arg == "--second-dir")
      (o.MachineDirs.empty() ? o.MachineDirs.emplace_back() : o.MachineDirs[0]) = value();
    else if (arg == "--prefix")
      prefixes[0] = Words(value());
    else if (arg == "--machine-prefix")
      prefixes[o.MachineDirs.size()] = Words(value());
    else if (arg == "--second-prefix")
      prefixes[1] = Words(value());
    else if (arg == "--doors")
      o.Doors = static_cast<uint32_t>(std::max(1, std::atoi(value().c_str())));
    else if (arg == "--nodes")
      o.Nodes = std::max(kSharedBulletinNodes, std::atoi(value().c_str()));
    else if (arg == "--rounds")
      o.Rounds = std::max(1, std::atoi(value().c_str()));
    else if (arg == "--runs") {
      const std::string runs = value();
      const std::size_t dash = runs.find('-');
      o.RunsLow = std::max(1, std::atoi(runs.substr(0, dash).c_str()));
      o.RunsHigh = dash == std::string::npos
                       ? o.RunsLow
                       : std::max(o.RunsLow, std::atoi(runs.substr(dash + 1).c_str()));
    } else if (arg == "--fresh")
      o.Fresh = true;
    else if (arg == "--make-board")
      o.MakeOnly = true;
    else {
      Usage();
      return arg == "--help" ? 0 : 2;
    }
  }
  if (!o.MachineDirs.empty() && o.Dir.empty()) {
    std::fprintf(stderr, "korvel_contention_bench: --machine-dir needs --dir\n");
    return 2;
  }
  if (prefixes.rbegin() != prefixes.rend() &&
      prefixes.rbegin()->first >= static_cast<std::size_t>(Machines(o))) {
    std::fprintf(stderr, "korvel_contention_bench: a prefix for a machine without a folder\n");
    return 2;
  }
  o.Prefix.resize(static_cast<std::size_t>(Machines(o)));
  for (auto& [machine, words] : prefixes) o.Prefix[machine] = words;
  if (o.MakeOnly) {
    if (o.Dir.empty()) {
      std::fprintf(stderr, "korvel_contention_bench: --make-board needs --dir\n");
      return 2;
    }
    MakeDir(o.Dir);
    Tally tally;
    const Board b = MakeBoard(o, "board", false, tally);
    AddCalls(o, b, 0);
    std::printf("%s/WORK\n", b.Views[0].c_str());
    return 0;
  }
  const WorkDir work = MakeWorkDir(o.Dir, "korvel-contention");
  o.Dir = work.Path;
  Tally keptTally;
  const Board kept = o.Fresh ? Board{} : MakeBoard(o, "board", false, keptTally);

  std::printf("korvel_contention_bench: %s, boards in %s", o.Korvel.c_str(), o.Dir.c_str());
  for (std::size_t m = 0; m < o.MachineDirs.size(); ++m)
    std::printf(" and %s", o.MachineDirs[m].c_str());
  std::printf(" (%d machine%s, node i on machine (i - 1) mod %d)\n\n", Machines(o),
              Machines(o) == 1 ? "" : "s", Machines(o));
  std::printf(
      "contention: %d nodes at once on one board (KORVEL.DAT shared by all, one bulletin by "
      "nodes 1 and 2), %u doors, %d-%d door runs a call, %d rounds%s\n",
      o.Nodes, o.Doors, o.RunsLow, o.RunsHigh, o.Rounds,
      o.Fresh ? ", each half on a fresh board (no KORVEL.DAT, no bulletins)" : "");
  std::printf("  %-6s %16s %12s %8s  %s\n", "round", "longest run ms", "floor ms", "ratio",
              "KORVEL.DAT after each half");
  std::vector<double> together, alone, floors, ratios, dataFile;
  std::vector<int> missed;
  int failed = 0, halves = 0, exact = 0;
  auto show = [&](const std::string& round, const Round& t, const Round& f) {
    const double ratio = t.WallMs / f.WallMs;
    halves += 2;
    exact += t.Exact + f.Exact;
    std::string verdict = t.Exact && f.Exact ? "exact" : "";
    if (!t.Exact) verdict += "at once not exact: " + t.Problems + (f.Exact ? "" : "; ");
    if (!f.Exact) verdict += "in turn not exact: " + f.Problems;
    std::printf("  %-6s %16.1f %12.1f %7.2fx  %s%s\n", round.c_str(), t.WallMs, f.WallMs, ratio,
                verdict.c_str(), ratio <= 1.0 ? "" : "  (missed 1.0x)");
    if (o.Fresh) PrintCreation(o, t);
    return ratio;
  };
  // A first round warms the caches; it is shown, but not counted.
  const auto [warmT, warmF] = RunRound(o, kept, keptTally, 0);
  show("warm", warmT, warmF);
  for (int round = 1; round <= o.Rounds; ++round) {
    const auto [t, f] = RunRound(o, kept, keptTally, round);
    const double ratio = show(std::to_string(round), t, f);
    together.insert(together.end(), t.RunMs.begin(), t.RunMs.end());
    alone.insert(alone.end(), f.RunMs.begin(), f.RunMs.end());
    floors.push_back(f.WallMs);
    ratios.push_back(ratio);
    if (ratio > 1.0) missed.push_back(round);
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
  std::printf("  => the longest run: median %.2fx its round's floor, worst %.2fx (goal 1.0x: %s)\n",
              Quantile(ratios, 0.5), Quantile(ratios, 1.0),
              missed.empty() ? "met in every round" : ("missed in rounds" + missedRounds).c_str());
  std::printf(
      "  exactness: %d of %d halves exact (every use of every run that ended with 0 in "
      "KORVEL.DAT, no record torn, doubled or purged)%s\n",
      exact, halves, exact == halves ? "" : "  NOT EXACT");
  if (failed > 0) std::printf("  %d runs did not end with exit code 0\n", failed);
  if (!o.Fresh) RemoveBoard(kept);
  RemoveWorkDir(work);
  return failed > 0 || exact != halves ? 1 : 0;
}
