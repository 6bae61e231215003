// The ANSI bulletin as the pages a caller sees, each the rows of cells the text console shows
// between the board's clear-screen code, which starts a page, and its more prompt, which ends
// it. Neither code is a row of its page.
#pragma once
#include <string>
#include <vector>

#include "bulletin/console_cells.h"

namespace korvel::bulletin {

using ScreenRow = std::vector<ConsoleCell>;
using ScreenPage = std::vector<ScreenRow>;

// A row that shows only a display code (@CLS@ or @MORE@, whatever its colours) is that code. A
// row outside a page starts one, unless it shows nothing: the bulletin's closing line, which
// only moves the cursor, or a blank line between pages, belongs to no page. The colours carry
// from each line to the next, as on the console.
std::vector<ScreenPage> ScreenPages(const std::vector<std::string>& ansiLines);

// The CP437 bytes a row shows.
std::string RowText(const ScreenRow& row);

}  // namespace korvel::bulletin
