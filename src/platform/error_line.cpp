#include "platform/error_line.h"

#include <cstdio>
#include <string>

#include "platform/cp437.h"

namespace korvel::platform {

void WriteErrorLine(std::string_view text) {
  std::string line = Cp437ToUtf8(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace korvel::platform
