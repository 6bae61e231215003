#include "bulletin/html_page.h"

#include "bulletin/console_palette.h"
#include "bulletin/html_text.h"
#include "bulletin/screen_pages.h"

namespace korvel::bulletin {
namespace {

constexpr ConsoleCell kBlankCell{};

// The page's own style: the console's colours as classes f0 to f15 (text) and b0 to b7
// (background), and the pages of the report as 80 columns of the console that scale down on a
// narrow screen, and scroll sideways where they would grow too small, but never wrap a row.
std::string PageStyle() {
  std::string css =
      "html{background:#202020;color:#aaaaaa}\n"
      "body{margin:0;padding:12px 16px;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\","
      "Menlo,Consolas,\"Courier New\",monospace}\n"
      ".page{overflow-x:auto;margin:0 0 12px}\n"
      ".screen{display:inline-block;vertical-align:top;margin:0;padding:0;min-width:80ch;"
      "font-family:inherit;font-size:clamp(7px,calc((100vw - 32px) / 49),16px);"
      "line-height:1.17;white-space:pre;overflow-wrap:normal;word-break:normal;"
      "color:#aaaaaa;background:#000000}\n";
  for (std::size_t colour = 0; colour < kConsolePalette.size(); ++colour)
    css += ".f" + std::to_string(colour) + "{color:" + kConsolePalette[colour] + "}\n";
  for (std::size_t colour = 0; colour < 8; ++colour)
    css += ".b" + std::to_string(colour) + "{background:" + kConsolePalette[colour] + "}\n";
  return css + kDoorChartStyle;
}

// The classes of a run of cells in its colours; none for the console's own grey on black.
std::string RunClasses(const ConsoleCell& cell) {
  std::string classes;
  if (cell.Foreground != kBlankCell.Foreground) classes = "f" + std::to_string(cell.Foreground);
  if (cell.Background != kBlankCell.Background)
    classes += (classes.empty() ? "b" : " b") + std::to_string(cell.Background);
  return classes;
}

// One row of a page: its cells in runs of one colour each.
void AppendRow(std::string& html, const ScreenRow& row) {
  for (std::size_t at = 0; at < row.size();) {
    std::size_t end = at;
    while (end < row.size() && row[end].Foreground == row[at].Foreground &&
           row[end].Background == row[at].Background)
      ++end;
    const std::string classes = RunClasses(row[at]);
    if (!classes.empty()) html += "<span class=\"" + classes + "\">";
    for (std::size_t i = at; i < end; ++i) AppendHtmlGlyph(html, row[i].Glyph);
    if (!classes.empty()) html += "</span>";
    at = end;
  }
}

// The board's name for the title: without the spaces around it.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

}  // namespace

std::string HtmlPage(const HtmlReport& report) {
  const std::string_view board = Trimmed(report.BoardName);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  if (!board.empty()) html += HtmlText(board) + " \xE2\x80\x94 ";
  html += "Door Usage Report</title>\n<style>\n" + PageStyle() + "</style>\n</head>\n<body>\n";
  html += "<main>\n<section class=\"report\">\n";
  const std::vector<ScreenPage> pages = ScreenPages(report.AnsiLines);
  // A line end straight after <pre> is dropped by the reader of the page, so each page's rows
  // follow one: a first row that shows nothing stays a row.
  for (std::size_t page = 0; page < pages.size(); ++page) {
    html += "<div class=\"page\"><pre class=\"screen\" title=\"Page " + std::to_string(page + 1) +
            " of " + std::to_string(pages.size()) + "\">\n";
    for (std::size_t row = 0; row < pages[page].size(); ++row) {
      if (row > 0) html += "\n";
      AppendRow(html, pages[page][row]);
    }
    html += "</pre></div>\n";
  }
  html += "</section>\n" + DoorChartHtml(report.Doors) + "</main>\n</body>\n</html>\n";
  return html;
}

}  // namespace korvel::bulletin
