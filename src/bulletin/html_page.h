// The door usage report as one self-contained HTML5 page in UTF-8, for the board's web page:
// the pages of the ANSI bulletin drawn as the text console shows them, then a chart of the
// doors by uses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace korvel::bulletin {

// A door of the chart: a listed record's name (CP437) and its counts.
struct ChartDoor {
  std::string Name;
  uint16_t Uses = 0;
  int32_t TotalMinutes = 0;
};

// What the page is made of, gathered by the bulletins' pass.
struct HtmlReport {
  std::string BoardName;               // configuration line 1, CP437
  std::vector<std::string> AnsiLines;  // every line written to the ANSI bulletin, without ends
  std::vector<ChartDoor> Doors;        // the doors listed, in the data file's order
};

// The page's bytes (UTF-8). Every text from the board is escaped, and no control byte of it
// reaches the page.
std::string HtmlPage(const HtmlReport& report);

}  // namespace korvel::bulletin
