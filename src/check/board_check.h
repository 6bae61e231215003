// `korvel --check <ConfigFile>...`: a dry run of the same steps as a run, which writes, creates
// and counts nothing, and reports on standard output what a run would do and why; given
// several nodes' configuration files, for each in turn, then what the nodes share.
#pragma once
#include <string>
#include <vector>

namespace korvel::check {

// The check of the nodes whose configuration files are named; gives its exit code: 0 when a
// run would complete on each, 2 when one warns, 1 when a run would fail on one (the worst of
// them). Without a configuration file, a usage line and 1.
int RunBoardCheck(const std::vector<std::string>& configFiles);

}  // namespace korvel::check
