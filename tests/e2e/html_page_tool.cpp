// Draws the report's web page from an ANSI bulletin that a run wrote, for the browser tests:
//
//   html_page_tool BULLETIN.ANS BOARD_NAME_HEX DOORS OUT.html
//
// BOARD_NAME_HEX is the board's name as CP437 bytes in hexadecimal; DOORS holds a door a line,
// "USES MINUTES NAME_HEX" (NAME_HEX left out for an empty name), in the data file's order.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bulletin/html_page.h"

namespace {

bool ReadFile(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return true;
}

bool FromHex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t at = 0; at < hex.size(); at += 2) {
    unsigned value = 0;
    if (std::sscanf(hex.substr(at, 2).c_str(), "%2x", &value) != 1) return false;
    bytes += static_cast<char>(value);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: html_page_tool BULLETIN.ANS BOARD_NAME_HEX DOORS OUT.html\n";
    return 2;
  }
  korvel::bulletin::HtmlReport report;
  std::string ansi, doors;
  if (!ReadFile(argv[1], ansi) || !ReadFile(argv[3], doors) ||
      !FromHex(argv[2], report.BoardName)) {
    std::cerr << "html_page_tool: cannot read the bulletin, the doors or the board's name\n";
    return 1;
  }
  for (std::size_t at = 0; at < ansi.size();) {
    std::size_t end = ansi.find("\r\n", at);
    if (end == std::string::npos) end = ansi.size();
    report.AnsiLines.push_back(ansi.substr(at, end - at));
    at = end + 2;
  }
  std::istringstream lines(doors);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    korvel::bulletin::ChartDoor door;
    std::string hex;
    long uses = 0;
    if (!(fields >> uses >> door.TotalMinutes)) continue;
    fields >> hex;
    door.Uses = static_cast<uint16_t>(uses);
    if (!FromHex(hex, door.Name)) return 1;
    report.Doors.push_back(door);
  }
  std::ofstream out(argv[4], std::ios::binary);
  const std::string page = korvel::bulletin::HtmlPage(report);
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
  return out ? 0 : 1;
}
