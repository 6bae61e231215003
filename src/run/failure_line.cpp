#include "run/failure_line.h"

#include "platform/error_line.h"
#include "platform/file_failure.h"
#include "run/run_state.h"

namespace korvel::run {
namespace {

uint32_t g_usesCounted = 0;

}  // namespace

void NoteUseCounted() { ++g_usesCounted; }

uint32_t UsesCounted() { return g_usesCounted; }

std::string FailureLine(std::string_view message) {
  std::string line = "korvel: ";
  line += message;
  const platform::FileFailure failure = platform::LastFileFailure();
  if (!failure.HostPath.empty()) line += ": " + failure.HostPath + ": " + failure.Reason;
  if (g_usesCounted > 0) {
    line += "; " + std::to_string(g_usesCounted) +
            (g_usesCounted == 1 ? " use of this call is" : " uses of this call are") +
            " counted in KORVEL.DAT: once the cause is mended, korvel --bulletins " +
            Run().ConfigFileName + " rewrites the bulletins without counting again";
  }
  return line;
}

void ReportFailure(std::string_view message) { platform::WriteErrorLine(FailureLine(message)); }

}  // namespace korvel::run
