// The configuration file as the board's sysop may have left it: any bytes. Both line readers
// must give each line by the text file's rules (a CR ends a line and takes an LF after it
// along, a Ctrl-Z ends the text, 255 characters kept) and the configuration file's own (a bare
// LF ends a line too), agree with each other, and never end the program on a file that can be
// read. The settings decoded from the lines stay in range.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "run/config_file.h"

namespace {

constexpr const char* kConfigName = "KORVEL.CFG";

std::vector<std::string> ExpectedLines(std::string_view bytes) {
  const std::size_t end = bytes.find('\x1a');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", at);
    const std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
    lines.emplace_back(bytes.substr(at, stop - at).substr(0, 255));
    at = stop;
    if (at < bytes.size()) {
      // The CR or LF; after a CR, an LF goes with it.
      if (bytes[at++] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
    }
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace korvel;
  fuzz::SetUpOnce();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteHostFile(kConfigName, bytes);
  const std::vector<std::string> expected = ExpectedLines(bytes);

  std::vector<std::string> read;
  const std::optional<int> end =
      fuzz::RunProgramPart([&] { read = run::ReadConfigLines(kConfigName, 9); });
  fuzz::Check(!end, "reading a readable configuration file ended the program");
  fuzz::Check(read.size() == 9, "ReadConfigLines gives another number of lines");
  for (std::size_t i = 0; i < read.size(); ++i) {
    const std::string want = i < expected.size() ? expected[i] : std::string();
    fuzz::Check(read[i] == want, "ReadConfigLines gives the wrong text");
  }
  const uint8_t oldDays = run::DecodeOldDays(read[6]);
  const uint8_t purgeDays = run::DecodePurgeDays(read[7]);
  fuzz::Check(oldDays >= 1 && purgeDays >= 1, "ageing settings of 0 days");
  return 0;
}
