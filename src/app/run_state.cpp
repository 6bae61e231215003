#include "app/run_state.h"

namespace korvel::app {

RunState& Run() {
  // Built on the first call; the braces zero the plain numbers.
  static RunState state{};
  return state;
}

}  // namespace korvel::app
