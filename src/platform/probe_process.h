// The board check's probes in a process of their own. On a network mount whose server has
// gone, or a FUSE mount whose server does not answer, a call of the host may wait in the
// kernel where no signal ends it, and the process that made it cannot end either until the
// mount answers or is cut. So the check runs in a child whose standard output and error lead
// through pipes to the process that started it; that process only relays the bytes and ends
// with the child's exit code, and it touches no file of the board (not even its current
// directory). When a call of the child does not answer, the child's host call watch writes
// its report and then lets the starting process go (ReportProbeEnd), which ends at once
// while the child stays in its wait.
#pragma once
#include <functional>

namespace korvel::platform {

// Runs `probes` in a process of its own and gives its exit code (0 to 255): the bytes it
// writes to standard output and error go to this process's, unchanged. Gives 1 when the
// child's output could not all be written to this process's standard output. Where the host
// cannot start a process, the probes run in this one.
int RunInProbeProcess(const std::function<int()>& probes);

// In the probe process, when one of its calls is left waiting in the host: tells the process
// that started it the exit code, and closes the child's standard output and error, so that
// the starting process ends with `code` at once and does not wait for this one's end. Call
// it with all of the output written and flushed. Does nothing in any other process.
void ReportProbeEnd(int code);

}  // namespace korvel::platform
