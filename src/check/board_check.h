// `korvel --check <ConfigFile>`: a dry run of the same steps as a run, which writes, creates
// and counts nothing, and reports on standard output what a run would do and why.
#pragma once

namespace korvel::check {

// Whether the command line asks for the check.
bool IsCheckCommand(int argc, const char* const* argv);
// The check; gives its exit code: 0 when a run would complete and write both bulletins.
int RunBoardCheck(int argc, const char* const* argv);

}  // namespace korvel::check
