#include "run/run_state.h"

namespace korvel::run {

RunState& Run() {
  static RunState state{};
  return state;
}

}  // namespace korvel::run
