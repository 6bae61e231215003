// The chart below the report on the web page: the doors by uses, a bar each, longest first,
// with its uses and minutes; drawn with CSS alone.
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

// The chart's HTML: the doors ordered by uses, most first, doors of equal uses in the order
// given; each bar as long against the longest as its uses against the most uses.
std::string DoorChartHtml(const std::vector<ChartDoor>& doors);

// The CSS of the chart's classes.
extern const char* const kDoorChartStyle;

}  // namespace korvel::bulletin
