#include "run/failure_line.h"

#include "platform/console.h"
#include "platform/error_line.h"
#include "platform/file_failure.h"
#include "run/call_doors.h"
#include "run/run_state.h"

namespace korvel::run {
namespace {

// What the call's door lines came to by the failure: the doors counted and the lines left.
std::string DoorsAccount() {
  const uint32_t counted = DoorsCounted();
  const std::string left = DoorNamesWith(DoorFate::Left);
  std::string account;
  if (counted > 0) {
    account = std::to_string(counted) +
              (counted == 1 ? " use of this call is" : " uses of this call are") +
              " counted in KORVEL.DAT (" + DoorNamesWith(DoorFate::Counted) + ")";
  }
  if (!left.empty()) {
    if (!account.empty()) account += "; ";
    account += "door lines left: " + left;
  }
  return account;
}

}  // namespace

std::string FileFailureDetail() {
  const platform::FileFailure failure = platform::LastFileFailure();
  if (failure.HostPath.empty()) return {};
  return ": " + failure.HostPath + ": " + failure.Reason;
}

std::string FailureLine(std::string_view message) {
  std::string line = "korvel: ";
  line += message;
  line += FileFailureDetail();
  if (DoorsCounted() > 0) {
    // The node's record of the call keeps what is counted: a plain run goes on from there.
    const bool linesLeft = !DoorNamesWith(DoorFate::Left).empty();
    line += "; " + DoorsAccount() + ": once the cause is mended, korvel " + State().ConfigFileName +
            (linesLeft ? " counts the door lines left and rewrites the bulletins"
                       : " rewrites the bulletins without counting again");
  } else if (const std::string account = DoorsAccount(); !account.empty()) {
    line += "; " + account;
  }
  return line;
}

void ReportFailure(std::string_view message) {
  platform::WriteErrorLine(FailureLine(message));
  std::string account = DoorsAccount();
  if (account.empty()) return;
  if (account[0] >= 'a' && account[0] <= 'z') account[0] = static_cast<char>(account[0] - 32);
  platform::ConsoleEndNote(account);
}

}  // namespace korvel::run
