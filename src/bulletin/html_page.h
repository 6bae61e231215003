// The door usage report as one self-contained HTML5 page in UTF-8, for the board's web page:
// the pages of the ANSI bulletin drawn as the text console shows them, then a chart of the
// doors by uses.
#pragma once
#include <string>
#include <vector>

#include "bulletin/door_chart.h"

namespace korvel::bulletin {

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
