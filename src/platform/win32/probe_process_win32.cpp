// Windows: the probes run in the check's own process. Its waits on a file take no form that
// outlives the end of the process in the way a Linux wait for a mount does: ending a process
// cancels the input and output it has pending, and the redirector fails calls on a share
// whose server has gone after time-outs of its own. The host call watch's end of the process
// is enough there.
#include "platform/probe_process.h"

namespace korvel::platform {

int RunInProbeProcess(const std::function<int()>& probes) { return probes(); }

void ReportProbeEnd(int) {}

}  // namespace korvel::platform
