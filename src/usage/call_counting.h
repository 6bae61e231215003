// A run's counting of the latest call, once by this node: the node's record of the call it
// counted last (counted_call.h) decides which door lines are counted, and is replaced after
// each door use is written to KORVEL.DAT, so that a run that ends half way (a failure, a kill,
// a power cut) is finished by the next run and no door line is counted twice, but for the
// one being written at that moment.
#pragma once
#include <cstdint>

#include "run/run_state.h"

namespace korvel::usage {

enum class CountMode : uint8_t {
  OnceByThisNode,  // a plain run
  Again,           // korvel --recount: the latest call from its first door line, on purpose
};

// Counts the door lines of the latest call (in `state`, whose separator is on log line
// `callStart`) that this node has not counted yet, showing them as the log scan does.
void CountLatestCall(const run::RunState& state, uint64_t callStart, CountMode mode);

}  // namespace korvel::usage
