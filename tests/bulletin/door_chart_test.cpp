/*
 * Checks the HTML list that DoorChartHtml makes from the doors' names and counts. Entries flattens
 * each list item to its name, bar width in brackets and counts, so that the cases can compare
 * order, widths, plurals and escaping without repeating the tags.
 */
#include "bulletin/door_chart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::bulletin {
namespace {

// The chart's entries in order: each door's name, bar width and counts as the chart shows them.
std::vector<std::string> Entries(const std::string& html) {
  std::vector<std::string> entries;
  for (std::size_t at = html.find("<li>"); at != std::string::npos; at = html.find("<li>", at)) {
    const std::size_t end = html.find("</li>", at);
    std::string entry = html.substr(at + 4, end - at - 4);
    std::string plain;
    bool tag = false;
    for (std::size_t i = 0; i < entry.size(); ++i) {
      // The width stands inside a tag, whose text is dropped below, so it is picked out first. 13
      // is the length of the text compared, and the value runs from there to the closing quote.
      if (entry.compare(i, 13, "style=\"width:") == 0) {
        const std::size_t close = entry.find('"', i + 13);
        plain += "[" + entry.substr(i + 13, close - i - 13) + "]";
      }
      if (entry[i] == '<') tag = true;
      if (!tag) plain += entry[i];
      if (entry[i] == '>') tag = false;
    }
    entries.push_back(plain);
    at = end;
  }
  return entries;
}

struct ChartCase {
  const char* Name;
  std::vector<ChartDoor> Doors;
  std::vector<std::string> Shown;
};

TEST(DoorChart, DoorsByUsesMostFirst) {
  // A width is the door's share of the highest use count, cut to one decimal, not rounded: 2 of 3
  // gives 66.6, and 65534 of 65535 gives 99.9, so only a tie with the leader shows 100.0. With no
  // uses at all the widths are 0.0.
  const ChartCase cases[] = {
      {"ordered by uses, ties in the given order",
       {{"CHESS", 40, 1017}, {"LORD", 160, 3051}, {"MAIL", 40, 95}, {"NEWS", 1, 1}},
       {"LORD[100.0%]160 uses, 3051 minutes", "CHESS[25.0%]40 uses, 1017 minutes",
        "MAIL[25.0%]40 uses, 95 minutes", "NEWS[0.6%]1 use, 1 minute"}},
      {"thirds",
       {{"A", 3, 0}, {"B", 2, 2}, {"C", 1, 0}},
       {"A[100.0%]3 uses, 0 minutes", "B[66.6%]2 uses, 2 minutes", "C[33.3%]1 use, 0 minutes"}},
      {"no uses at all",
       {{"A", 0, 0}, {"B", 0, 5}},
       {"A[0.0%]0 uses, 0 minutes", "B[0.0%]0 uses, 5 minutes"}},
      {"the largest counts",
       {{"A", 65535, 2147483647}, {"B", 65534, -5}},
       {"A[100.0%]65535 uses, 2147483647 minutes", "B[99.9%]65534 uses, -5 minutes"}},
      {"a name escaped", {{"<b>&", 1, 1}}, {"&lt;b&gt;&amp;[100.0%]1 use, 1 minute"}},
  };
  for (const ChartCase& c : cases) EXPECT_EQ(Entries(DoorChartHtml(c.Doors)), c.Shown) << c.Name;
}

TEST(DoorChart, NoDoors) {
  const std::string html = DoorChartHtml({});
  EXPECT_TRUE(Entries(html).empty());
  // Entries would be empty for an empty string too, so the message itself is looked for.
  EXPECT_NE(html.find("<p>No doors listed.</p>"), std::string::npos);
}

}  // namespace
}  // namespace korvel::bulletin
