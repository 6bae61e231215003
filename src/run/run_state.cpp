/*
 * Builds the run's one shared state on first use, numbers zeroed.
 */
#include "run/run_state.h"

namespace korvel::run {

RunState& State() {
  static RunState state{};
  return state;
}

}  // namespace korvel::run
