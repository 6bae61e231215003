// A run as root takes a board only when root alone can change it (platform/path_trust.h): the
// configuration file first, then, once its lines are read, each file the run writes. The run
// ends on a file error screen of its own at the first entry that another user may change, and
// the check reports the same decision from the same judgement.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_trust.h"

namespace korvel::run {

inline constexpr const char* kBoardTrustMessage =
    "ERROR: Board files may be changed by other users!";

struct TrustFinding {
  std::string DosName;  // the name whose way holds the entry; empty when there is none
  platform::PathTrust Trust;
};

// The first of the DOS names, in order, on whose way another user than root may change an
// entry, for a run as root; none for a run as any other user. `known`: the directories that
// earlier judgements of the run found (platform::TrustedWays), looked at once.
TrustFinding FirstNameOthersMayChange(const std::vector<std::string>& dosNames);
TrustFinding FirstNameOthersMayChange(const std::vector<std::string>& dosNames,
                                      platform::TrustedWays& known);

// The DOS names that a run reads its settings from or writes, in the order it comes to them:
// the configuration file; the door data file and the node record, once lines 1 to 8 are read;
// the two bulletins, once the node record has chosen their directory.
std::vector<std::string> ConfigNames(std::string_view configFileName);
std::vector<std::string> RecordNames(std::string_view doorDataFileName, std::string_view nodePath);
std::vector<std::string> BulletinNames(std::string_view bulletinBase);

// The reason and the advice for the standard error line: "owned by user bbs; run it as the
// board's user: runuser -u bbs -- korvel KORVEL.1". `command` is the command line to give.
std::string TrustRefusal(const TrustFinding& finding, std::string_view command);

// The program's command line as a shell reads it: "korvel" and its arguments.
std::string CommandLineOf(int argc, const char* const* argv);

// Ends the run on the file error screen when another user than root may change the way to one
// of the names. `known` as for FirstNameOthersMayChange.
void EndIfOthersMayChange(const std::vector<std::string>& dosNames, std::string_view command,
                          platform::TrustedWays& known);

}  // namespace korvel::run
