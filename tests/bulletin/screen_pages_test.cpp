/*
 * Checks how ScreenPages cuts a bulletin's lines into pages of coloured cells at the clear-screen
 * and more-prompt codes. The first test compares only the text of the rows, for code orders that
 * include missing and repeated ones; the second follows the colours from cell to cell.
 */
#include "bulletin/screen_pages.h"

#include <gtest/gtest.h>

namespace korvel::bulletin {
namespace {

// Drops the colours but keeps a page without rows as an empty list, so a page too many shows up in
// the comparison.
std::vector<std::vector<std::string>> Texts(const std::vector<ScreenPage>& pages) {
  std::vector<std::vector<std::string>> texts;
  for (const ScreenPage& page : pages) {
    texts.emplace_back();
    for (const ScreenRow& row : page) texts.back().push_back(RowText(row));
  }
  return texts;
}

using Pages = std::vector<std::vector<std::string>>;

struct PagesCase {
  const char* Name;
  std::vector<std::string> Lines;
  Pages Shown;
};

TEST(ScreenPages, DisplayCodesBoundThePages) {
  const PagesCase cases[] = {
      {"two pages and the closing line",
       {"@CLS@", "a", "b", "\x1b[0;37m@MORE@", "@CLS@", "c", "\x1b[0;37m@MORE@", "\x1b[255D"},
       {{"a", "b"}, {"c"}}},
      {"a row before any code starts a page", {"a", "@MORE@", "b"}, {{"a"}, {"b"}}},
      {"blank lines between pages belong to none",
       {"@CLS@", "a", "@MORE@", "", "", "@CLS@", "b"},
       {{"a"}, {"b"}}},
      {"a blank row inside a page is a row", {"@CLS@", "", "a", "", "@MORE@"}, {{"", "a", ""}}},
      {"a page left open ends with the lines", {"@CLS@", "a"}, {{"a"}}},
      {"a second clear screen on an empty page", {"@CLS@", "@CLS@", "a"}, {{"a"}}},
      {"codes in colour", {"\x1b[1;31m@CLS@", "a", "\x1b[0m@MORE@\x1b[255D"}, {{"a"}}},
      {"a code beside other text is text",
       {"@CLS@", "@MORE@ ", " @CLS@", "@MORE@"},
       {{"@MORE@ ", " @CLS@"}}},
      {"nothing", {}, {}},
      {"only the closing line", {"\x1b[255D"}, {}},
  };
  for (const PagesCase& c : cases) EXPECT_EQ(Texts(ScreenPages(c.Lines)), c.Shown) << c.Name;
}

TEST(ScreenPages, ColoursCarryAcrossLinesAndCodes) {
  // Green with bold is 2 + 8 = 10. The blue background set after "a" applies from "b" on, and "c"
  // on the next page still has both colours because neither display code resets them.
  const std::vector<ScreenPage> pages =
      ScreenPages({"\x1b[1;32m@CLS@", "a\x1b[44m", "b", "@MORE@", "@CLS@", "c"});
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0][0][0], (ConsoleCell{'a', 10, 0}));
  EXPECT_EQ(pages[0][1][0], (ConsoleCell{'b', 10, 4}));
  EXPECT_EQ(pages[1][0][0], (ConsoleCell{'c', 10, 4}));
}

}  // namespace
}  // namespace korvel::bulletin
