/*
 * Builds the chart as one HTML string in a single pass over a sorted copy of the doors. The first
 * door after sorting sets the scale, and the other bars are drawn as shares of it. The style text
 * is a separate constant, so the class names in the markup and in the CSS must change together.
 */
#include "bulletin/door_chart.h"

#include <algorithm>

#include "bulletin/html_text.h"

namespace korvel::bulletin {
namespace {

// "1 use", "2 uses".
std::string Counted(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A bar's width as a percentage with one decimal, from tenths of a percent.
std::string BarWidth(uint16_t uses, uint16_t most) {
  // Widened to 32 bits, 65535 * 1000 still fits. The division cuts rather than rounds, so 2 uses
  // against 3 give 666 and "66.6%"; when no door has a use, the test avoids dividing by zero.
  const uint32_t tenths = most == 0 ? 0 : uint32_t{uses} * 1000 / most;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

}  // namespace

const char* const kDoorChartStyle =
    ".chart{margin:24px 0 0;max-width:62em}\n"
    ".chart h2{margin:0 0 8px;font-size:1.1em;color:#ffffff}\n"
    ".chart ol{list-style:none;margin:0;padding:0}\n"
    ".chart li{display:grid;grid-template-columns:minmax(0,23em) minmax(4em,1fr) 13em;"
    "gap:2px 12px;align-items:center;padding:3px 0}\n"
    ".chart .door{color:#ffffff;white-space:pre;overflow:hidden;text-overflow:ellipsis}\n"
    ".chart .track{height:1em;background:#000000}\n"
    ".chart .bar{display:block;height:100%;background:#55ffff}\n"
    ".chart .count{color:#aaaaaa;white-space:nowrap;text-align:right}\n"
    "@media (max-width:40em){.chart li{grid-template-columns:minmax(0,1fr);padding:4px 0}"
    ".chart .count{text-align:left;font-size:.85em}}\n";

std::string DoorChartHtml(const std::vector<ChartDoor>& doors) {
  std::vector<ChartDoor> ordered = doors;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const ChartDoor& a, const ChartDoor& b) { return a.Uses > b.Uses; });
  // Sorting put the highest count first, so no bar can pass 100%.
  const uint16_t most = ordered.empty() ? 0 : ordered.front().Uses;
  std::string html = "<section class=\"chart\">\n<h2>Doors by uses</h2>\n";
  // The list is not open yet, so only the section needs closing.
  if (ordered.empty()) return html + "<p>No doors listed.</p>\n</section>\n";
  html += "<ol>\n";
  for (const ChartDoor& door : ordered) {
    html += "<li><span class=\"door\">" + HtmlText(door.Name) +
            "</span><span class=\"track\"><span class=\"bar\" style=\"width:" +
            BarWidth(door.Uses, most) + "\"></span></span><span class=\"count\">" +
            Counted(door.Uses, "use", "uses") + ", " +
            Counted(door.TotalMinutes, "minute", "minutes") + "</span></li>\n";
  }
  return html + "</ol>\n</section>\n";
}

}  // namespace korvel::bulletin
