/*
 * Compares the facts gathered by several nodes' checks and words what the nodes share and where
 * they clash. Each section of the summary groups the same nodes again by one path, so nodes meet
 * in a group only when their strings are equal, and an empty path drops out. The groups hold
 * pointers into the caller's vector, which must stay unchanged while they are in use. Exit codes
 * are compared by rank, not by number, for the worst code and for the result line alike.
 */
#include "check/board_summary.h"

#include <algorithm>
#include <map>

namespace korvel::check {
namespace {

constexpr std::string_view kTopic = "board";

// A warning's 2 ranks below a failure's 1, so a plain maximum of the two numbers would pick the
// milder one; any other code counts as a failure.
int Rank(int exitCode) {
  if (exitCode == 0) return 0;
  return exitCode == 2 ? 1 : 2;
}

std::string NamesOf(const std::vector<const NodeFacts*>& nodes) {
  std::string text;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Three nodes read as A, B and C, two as A and B.
    if (i > 0) text += i + 1 == nodes.size() ? " and " : ", ";
    text += Quoted(nodes[i]->ConfigName);
  }
  return text;
}

// The nodes by the value `key` gives, in the order of the command line; nodes without the
// value are left out.
template <typename Key>
std::map<std::string, std::vector<const NodeFacts*>> Grouped(const std::vector<NodeFacts>& nodes,
                                                             Key key) {
  // The map sorts the groups by value, and a key that gives several values puts its node in
  // several groups.
  std::map<std::string, std::vector<const NodeFacts*>> groups;
  for (const NodeFacts& node : nodes)
    for (const std::string& value : key(node))
      if (!value.empty()) groups[value].push_back(&node);
  return groups;
}

std::vector<std::string> One(const std::string& value) { return {value}; }

}  // namespace

// On equal rank a stays, so codes can be folded in one by one from 0: 0, 2, 1, 2 ends at 1.
int WorseExitCode(int a, int b) { return Rank(b) > Rank(a) ? b : a; }

CheckReport BoardSummary(const std::vector<NodeFacts>& nodes) {
  CheckReport report;
  for (const auto& [path, sharing] :
       Grouped(nodes, [](const NodeFacts& n) { return One(n.DoorData); }))
    Add(report, Severity::Ok, kTopic,
        "KORVEL.DAT " + Quoted(path) + ": counted into by " + NamesOf(sharing) +
            (sharing.size() > 1 ? " (the nodes of a board share the door data file of the "
                                  "directory their runs start in)"
                                : ""));

  // The key is the directory with its links followed, so two spellings of one place still count as
  // the same NodePath.
  for (const auto& [directory, sharing] :
       Grouped(nodes, [](const NodeFacts& n) { return One(n.NodeDirectory); })) {
    if (sharing.size() == 1) {
      Add(report, Severity::Ok, kTopic,
          Quoted(sharing.front()->ConfigName) + ": NodePath " + Quoted(sharing.front()->NodePath) +
              " is " + Quoted(directory));
      continue;
    }
    Add(report, Severity::Warning, kTopic,
        NamesOf(sharing) + " have the same NodePath " + Quoted(directory) +
            ": their runs take one node's record, menus and display directory, so very likely "
            "one of them is another node's configuration whose line 4 was not changed");
  }

  for (const auto& [directory, sharing] :
       Grouped(nodes, [](const NodeFacts& n) { return One(n.MenuDirectory); }))
    Add(report, Severity::Ok, kTopic,
        "menus in " + Quoted(directory) + ": looked up by " + NamesOf(sharing));

  for (const auto& [bulletin, writers] :
       Grouped(nodes, [](const NodeFacts& n) { return n.Bulletins; })) {
    // The writers of one bulletin are split again by door data file. One that is not known has the
    // empty key and counts as a source of its own, so beside a known one it already leads to the
    // warning.
    std::map<std::string, std::vector<const NodeFacts*>> sources;
    for (const NodeFacts* node : writers) sources[node->DoorData].push_back(node);
    if (sources.size() == 1) {
      Add(report, Severity::Ok, kTopic,
          "bulletin " + Quoted(bulletin) + ": written by " + NamesOf(writers) +
              (sources.begin()->first.empty() ? std::string()
                                              : " from " + Quoted(sources.begin()->first)));
      continue;
    }
    std::string from;
    for (const auto& [dataFile, source] : sources) {
      if (!from.empty()) from += "; ";
      from += "by " + NamesOf(source) + " from " +
              (dataFile.empty() ? std::string("a door data file not known") : Quoted(dataFile));
    }
    Add(report, Severity::Warning, kTopic,
        "bulletin " + Quoted(bulletin) + " is written " + from +
            ": each run rewrites it from its own door data file, so it lists the doors of the "
            "node that ran last");
  }
  for (const auto& [page, writers] :
       Grouped(nodes, [](const NodeFacts& n) { return One(n.HtmlPage); }))
    Add(report, Severity::Ok, kTopic,
        "web page " + Quoted(page) + ": written whole by " + NamesOf(writers) +
            (writers.size() > 1 ? " (each run replaces it, so it shows the report of the node "
                                  "that ran last)"
                                : ""));
  for (const auto& [log, readers] :
       Grouped(nodes, [](const NodeFacts& n) { return One(n.CallerLog); })) {
    // Nodes that read one log can bring the same directories, so each is kept once, in the order
    // first seen.
    std::vector<std::string> named;
    for (const NodeFacts* node : readers)
      for (const std::string& dir : node->CallNodeDirectories)
        if (!dir.empty() && std::find(named.begin(), named.end(), dir) == named.end())
          named.push_back(dir);
    if (named.empty()) {
      Add(report, Severity::Note, kTopic,
          "the latest call in " + Quoted(log) +
              " has no batch-file door that names a node directory: the log does not show "
              "which node it was on");
      continue;
    }
    for (const std::string& dir : named) {
      // All nodes are searched, not just this log's readers; the list stays empty when the call
      // was on a node that is not among those checked.
      std::vector<const NodeFacts*> owners;
      for (const NodeFacts& node : nodes)
        if (node.NodeDirectory == dir) owners.push_back(&node);
      Add(report, Severity::Ok, kTopic,
          "the latest call in " + Quoted(log) + " was on the node of " + Quoted(dir) +
              ", as its batch-file doors name it: " +
              (owners.empty() ? std::string("the NodePath of none of these configurations")
                              : "the NodePath of " + NamesOf(owners)));
    }
  }
  return report;
}

std::string BoardResultLine(const std::vector<NodeFacts>& nodes, int exitCode) {
  // Indexed by Rank, which gives 0 to 2 for every exit code.
  std::vector<const NodeFacts*> byCode[3];
  for (const NodeFacts& node : nodes) byCode[Rank(node.ExitCode)].push_back(&node);
  std::string line = "result: " + Plural(nodes.size(), "node", "nodes") + ": ";
  const auto part = [&](int rank, std::string_view words) {
    if (byCode[rank].empty()) return;
    // Before the first part the line still ends in the space after the colon, so a semicolon goes
    // only between parts.
    if (line.back() != ' ') line += "; ";
    line += std::string(words) + " " + NamesOf(byCode[rank]);
  };
  part(0, "a run would complete on");
  part(1, "a run would complete, with warnings, on");
  part(2, "a run would fail on");
  // The code is passed in because the board's own warnings can raise it: nodes that all ended with
  // 0 can still give 2 here.
  return line + "; the check's own exit code " + std::to_string(exitCode) +
         " (the worst of the nodes' and the board's)";
}

}  // namespace korvel::check
