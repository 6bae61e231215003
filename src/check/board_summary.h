// The board check of several nodes at once (`korvel --check KORVEL.*`): after each node's own
// report, what the nodes share. Every node of a board counts into the KORVEL.DAT of the
// directory its run is started in, which the board's nodes share by design; two nodes with
// one node directory, or one bulletin written from two door data files, are very likely a
// configuration copied from another node and not changed.
#pragma once
#include <string>
#include <vector>

#include "check/check_report.h"

namespace korvel::check {

// What one node's check found out about the files it shares with others: host paths, every
// link followed where the host tells, so that two spellings of one file meet. Empty where the
// check did not get that far.
struct NodeFacts {
  std::string ConfigName;
  std::string NodePath;                // line 4 as the configuration gives it
  std::string NodeDirectory;           // where it leads
  std::string MenuDirectory;           // NodePath's NWORK, where its menus are read
  std::string DoorData;                // the KORVEL.DAT it counts into
  std::vector<std::string> Bulletins;  // the two it writes
  std::string CallerLog;               // the caller log it reads
  std::string HtmlPage;                // the web page it writes (line 9); empty for none
  // The node directories that the latest call's batch-file doors name, where they lead.
  std::vector<std::string> CallNodeDirectories;
  int ExitCode = 0;  // its check's
};

// The worse of two of the check's exit codes: 1 (a run would fail) over 2 (warnings) over 0.
int WorseExitCode(int a, int b);

// The board's lines: which nodes share which door data file, menus and bulletins, and a
// warning for two nodes with one node directory and for a bulletin that two nodes write from
// different door data files; and for each caller log, the node its latest call was on, as far
// as the log shows it: the node directory its batch-file doors name; and which nodes write
// each web page.
CheckReport BoardSummary(const std::vector<NodeFacts>& nodes);

// The closing line for all the nodes: how many a run would complete on, with or without
// warnings, and on which it would fail; and the check's own exit code, the worst of all.
std::string BoardResultLine(const std::vector<NodeFacts>& nodes, int exitCode);

}  // namespace korvel::check
