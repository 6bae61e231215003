#include "app/command_line.h"

#include <string_view>

#include "check/board_check.h"

namespace korvel::app {

Command CommandOf(int argc, const char* const* argv) {
  if (check::IsCheckCommand(argc, argv)) return Command::Check;
  if (argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == "--bulletins")
    return Command::Bulletins;
  if (argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == "--recount")
    return Command::Recount;
  return Command::Run;
}

}  // namespace korvel::app
