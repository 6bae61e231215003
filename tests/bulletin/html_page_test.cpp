/*
 * Checks the web page made from a usage report mostly by reading it back as a viewer would see it.
 * Write lays out the ANSI and ASCII bulletins for a list of doors, and Report hands the ANSI lines
 * and the doors to HtmlPage. DrawnPages then parses the resulting screen blocks into cells with a
 * character and two colours. The rows' text is compared with the ASCII bulletin and their colours
 * with spans of columns. Further tests search the raw HTML for the palette, escaped names, outside
 * resources and repeatable bytes.
 */
#include "bulletin/html_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bulletin/ansi_layout.h"
#include "bulletin/ascii_layout.h"
#include "bulletin/record_fields.h"
#include "platform/cp437.h"

namespace korvel::bulletin {
namespace {

struct SampleDoor {
  std::string Name;
  uint16_t Uses;
  int32_t Minutes;
  bool Old;
};

const std::vector<SampleDoor> kSampleDoors = {
    {"CHESS", 42, 1031, false},
    {"TRADE WARS 2002", 89, 4465, false},
    {"Offline Mail Door", 13, 101, false},
    {"SOLAR REALMS", 7, 212, true},
    {"LEGEND OF THE RED DRAGON", 161, 3082, false},
};
const std::string kSampleBoard = "The Sample Zelkor Board";

RecordFields Fields(const SampleDoor& door) {
  usage::DoorUsageRecord r{};
  r.DoorName = door.Name;
  r.Uses = door.Uses;
  r.LastUsed = {2026, 12, 22, 2};
  r.TotalMinutes = door.Minutes;
  return MakeRecordFields(r, door.Old);
}

// The lines of both bulletins as a pass writes them, 15 records to a page.
struct Bulletins {
  std::vector<std::string> Ansi;
  std::vector<std::string> Ascii;
};

Bulletins Write(const std::string& board, const std::vector<SampleDoor>& doors) {
  Bulletins b;
  // Rounds up to whole pages: 18 doors give (18 + 14) / 15 = 2, and 15 give 1. An empty list still
  // makes one page, with a header and footer but no records.
  const uint32_t pages = doors.empty() ? 1 : static_cast<uint32_t>((doors.size() + 14) / 15);
  for (uint32_t page = 1; page <= pages; ++page) {
    for (const std::string& line : AnsiPageHeader(page, pages, board)) b.Ansi.push_back(line);
    for (const std::string& line : AsciiPageHeader(page, pages, board)) b.Ascii.push_back(line);
    // `page` counts from 1 and `i` from 0, so page 2 takes doors 15 to 29, or as far as the list
    // goes.
    for (std::size_t i = (page - 1) * 15; i < doors.size() && i < page * 15; ++i) {
      b.Ansi.push_back(AnsiRecordRow(Fields(doors[i])));
      b.Ascii.push_back(AsciiRecordRow(Fields(doors[i])));
    }
    for (const std::string& line : AnsiPageFooter()) b.Ansi.push_back(line);
    for (const std::string& line : AsciiPageFooter()) b.Ascii.push_back(line);
  }
  // The ANSI bulletin alone gets a closing line, once, after the last page's footer.
  b.Ansi.push_back(kAnsiClosingLine);
  return b;
}

HtmlReport Report(const std::string& board, const std::vector<SampleDoor>& doors) {
  HtmlReport report;
  report.BoardName = board;
  // The report carries only the ANSI lines, so the ASCII lines from Write stay a separate
  // reference for the rows the page shows.
  report.AnsiLines = Write(board, doors).Ansi;
  for (const SampleDoor& door : doors) report.Doors.push_back({door.Name, door.Uses, door.Minutes});
  return report;
}

// A cell of a page as the HTML draws it: its character (UTF-8) and the colours of its classes.
struct DrawnCell {
  std::string Glyph;
  // A cell outside a span has these colours, and DrawnPages goes back to them whenever a span
  // closes.
  int Foreground = 7;
  int Background = 0;
};
using DrawnRow = std::vector<DrawnCell>;

// The character reference at `at` decoded, or the UTF-8 character there; `at` moves past it.
std::string NextCharacter(const std::string& html, std::size_t& at) {
  if (html[at] == '&') {
    const std::size_t end = html.find(';', at);
    const std::string name = html.substr(at, end + 1 - at);
    at = end + 1;
    if (name == "&amp;") return "&";
    if (name == "&lt;") return "<";
    if (name == "&gt;") return ">";
    if (name == "&quot;") return "\"";
    if (name == "&#39;") return "'";
    ADD_FAILURE() << "unknown reference " << name;
    return "?";
  }
  const auto lead = static_cast<unsigned char>(html[at]);
  // The lead byte alone gives the length: C4 means 2 bytes, E2 means 3. Continuation bytes are not
  // checked here but in CleanUtf8.
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  const std::string character = html.substr(at, length);
  at += length;
  return character;
}

// The pages of the report: each <pre> block's rows of cells, read from its spans' classes.
std::vector<std::vector<DrawnRow>> DrawnPages(const std::string& html) {
  std::vector<std::vector<DrawnRow>> pages;
  const std::string open = "<pre class=\"screen\"";
  for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at)) {
    at = html.find(">\n", at) + 2;  // the line end after <pre> is not a row
    const std::size_t end = html.find("</pre>", at);
    // A line end separates rows, so one row exists from the start. A line end after the last row
    // would add an empty row, which the comparison with the ASCII bulletin would show.
    std::vector<DrawnRow> rows(1);
    DrawnCell colours;
    while (at < end) {
      if (html.compare(at, 13, "<span class=\"") == 0) {
        const std::size_t close = html.find("\">", at);
        // The added space ends the last class name too, so each search for a space succeeds: "f15
        // b4 " gives foreground 15, then background 4.
        const std::string classes = html.substr(at + 13, close - at - 13) + " ";
        for (std::size_t word = 0; word < classes.size();) {
          const std::size_t space = classes.find(' ', word);
          // A name that does not start with 'f' is taken as a background, and std::stoi throws
          // when no number follows the letter.
          const std::string name = classes.substr(word, space - word);
          (name[0] == 'f' ? colours.Foreground : colours.Background) = std::stoi(name.substr(1));
          word = space + 1;
        }
        at = close + 2;
      } else if (html.compare(at, 7, "</span>") == 0) {
        // Colours go back to the defaults, not to those of an enclosing span, so this parser
        // relies on spans that are not nested.
        colours = DrawnCell{};
        at += 7;
      } else if (html[at] == '\n') {
        rows.emplace_back();
        ++at;
      } else {
        // Another tag inside the block fails the test without stopping it; the '<' is then read as
        // a cell, so the loop still moves on.
        EXPECT_NE(html[at], '<') << html.substr(at, 20);
        DrawnCell cell = colours;
        cell.Glyph = NextCharacter(html, at);
        rows.back().push_back(cell);
      }
    }
    pages.push_back(rows);
  }
  return pages;
}

std::string RowText(const DrawnRow& row) {
  std::string text;
  for (const DrawnCell& cell : row) text += cell.Glyph;
  return text;
}

// The ASCII bulletin's rows of each page, in UTF-8, without the display codes.
std::vector<std::vector<std::string>> AsciiPages(const std::vector<std::string>& ascii) {
  std::vector<std::vector<std::string>> pages;
  // The first line must be the clear-screen code, because back() needs a page to add the row to.
  for (const std::string& line : ascii) {
    if (line == kClearScreenCode) {
      pages.emplace_back();
    } else if (line != kMorePromptCode) {
      pages.back().push_back(platform::Cp437ToUtf8(line));
    }
  }
  return pages;
}

TEST(HtmlPage, RowsAreTheAsciiBulletinsInOrder) {
  std::vector<SampleDoor> many;
  for (int i = 0; i < 18; ++i) many.push_back({"DOOR " + std::to_string(i), 3, 90, i % 4 == 0});
  for (const auto& doors : {kSampleDoors, many, std::vector<SampleDoor>{}}) {
    const Bulletins bulletins = Write(kSampleBoard, doors);
    std::vector<std::vector<std::string>> shown;
    for (const auto& page : DrawnPages(HtmlPage(Report(kSampleBoard, doors)))) {
      shown.emplace_back();
      for (const DrawnRow& row : page) shown.back().push_back(RowText(row));
    }
    EXPECT_EQ(shown, AsciiPages(bulletins.Ascii)) << doors.size() << " doors";
  }
}

// The colour of columns `first` to `last` (from 1) of a row: text and background.
struct Span {
  int First;
  int Last;
  int Foreground;
  int Background;
};

// Only the listed columns are looked at: a row that runs on past its last span still passes, and a
// span whose First lies after its Last checks nothing.
void ExpectColours(const DrawnRow& row, const std::vector<Span>& spans, const char* what) {
  for (const Span& s : spans) {
    for (int column = s.First; column <= s.Last; ++column) {
      // Keeps the index below inside the row. A failed ASSERT returns from this function only, so
      // the calling test goes on with its next row.
      ASSERT_LE(static_cast<std::size_t>(column), row.size()) << what;
      const DrawnCell& cell = row[static_cast<std::size_t>(column - 1)];
      EXPECT_EQ(cell.Foreground, s.Foreground) << what << ", column " << column;
      EXPECT_EQ(cell.Background, s.Background) << what << ", column " << column;
    }
  }
}

// These are the numbers in the page's class names, in ANSI order: code 34 is colour 4. Bold adds
// 8, so 1;36 becomes 6 + 8 = 14.
constexpr int kBlue = 4, kGreen = 2, kCyan = 6, kMagenta = 5, kGrey = 7;
constexpr int kBrightGreen = 10, kBrightCyan = 14, kBrightMagenta = 13, kYellow = 11, kWhite = 15;

TEST(HtmlPage, SampleRowsInTheBulletinsColours) {
  const auto pages = DrawnPages(HtmlPage(Report(kSampleBoard, kSampleDoors)));
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<DrawnRow>& rows = pages[0];
  // Four rows stand above the records (top border, title, board's name, column header) and the
  // bottom border comes after them: 4 + 5 + 1 = 10.
  ASSERT_EQ(rows.size(), 4u + kSampleDoors.size() + 1u);
  ExpectColours(rows[0], {{1, 79, kBlue, 0}}, "top border");
  ExpectColours(rows[1], {{1, 1, kBlue, 0}, {2, 78, kWhite, kBlue}, {79, 79, kBlue, 0}}, "title");
  // Taking the position from the ASCII row saves working out the name's placement again. One byte
  // is one column there, and the + 1 turns the offset from find into a column counted from 1. The
  // name's 23 characters end 22 columns further on.
  const int name = static_cast<int>(AsciiNameRow(kSampleBoard).find(kSampleBoard)) + 1;
  const int nameEnd = name + static_cast<int>(kSampleBoard.size()) - 1;
  ExpectColours(rows[2],
                {{1, 1, kBlue, 0},
                 {2, name - 2, kWhite, kBlue},
                 {name - 1, nameEnd, kYellow, kBlue},  // the space before it too
                 {nameEnd + 1, 78, kWhite, kBlue},
                 {79, 79, kBlue, 0}},
                "board's name");
  // The column header: the labels in their colours, the frame between them blue.
  const std::vector<Span> header = {{1, 2, kBlue, 0},    {3, 7, kGrey, 0},      {8, 42, kBlue, 0},
                                    {43, 47, kGreen, 0}, {48, 53, kBlue, 0},    {54, 58, kCyan, 0},
                                    {59, 61, kBlue, 0},  {62, 66, kMagenta, 0}, {67, 68, kBlue, 0},
                                    {69, 77, kCyan, 0},  {78, 79, kBlue, 0}};
  ExpectColours(rows[3], header, "column header");
  for (std::size_t i = 0; i < kSampleDoors.size(); ++i) {
    ExpectColours(rows[4 + i],
                  {{1, 1, kBlue, 0},
                   {2, 39, kWhite, 0},
                   {40, 49, kBrightGreen, 0},
                   {50, 59, kBrightCyan, 0},
                   {60, 65, kBrightMagenta, 0},
                   {66, 75, kBrightCyan, 0},
                   {76, 79, kBlue, 0}},
                  kSampleDoors[i].Name.c_str());
  }
  ExpectColours(rows.back(), {{1, 79, kBlue, 0}}, "bottom border");
}

// The classes' colours: the text console's 16, as ansilove draws them.
TEST(HtmlPage, PaletteOfTheTextConsole) {
  const char* const palette[] = {"#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa",
                                 "#00aaaa", "#aaaaaa", "#555555", "#ff5555", "#55ff55", "#ffff55",
                                 "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};
  const std::string html = HtmlPage(Report(kSampleBoard, kSampleDoors));
  for (int colour = 0; colour < 16; ++colour) {
    // The brace directly after the number keeps .f1 from matching .f10 to .f15.
    EXPECT_NE(html.find(".f" + std::to_string(colour) + "{color:" + palette[colour] + "}"),
              std::string::npos)
        << colour;
    if (colour < 8) {
      EXPECT_NE(html.find(".b" + std::to_string(colour) + "{background:" + palette[colour] + "}"),
                std::string::npos)
          << colour;
    }
  }
}

// Whether `text` is well-formed UTF-8 holding no control character but the line end.
bool CleanUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      if ((lead < 0x20 && lead != '\n') || lead == 0x7F) return false;
      ++at;
      continue;
    }
    // A length of 0 marks a byte that cannot start a character: 80 to BF continue one, C0 and C1
    // could only begin overlong forms, and F5 upwards lies past U+10FFFF.
    const std::size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i)
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    at += length;
  }
  return true;
}

// A name with a NUL inside it, whole.
constexpr char kNulName[] = "NUL\0 ESC\x1b DEL\x7f";

// For the name with the NUL, the explicit length keeps the bytes after it, where a plain char
// pointer would end the string. The - 1 drops the array's own terminator.
const std::vector<std::string> kHostileNames = {
    "<script>alert(1)</script>",
    "&amp; &lt;b&gt;",
    "\"><img src=x onerror=alert(1)>",
    "</pre><h1>Hi</h1>",
    "Bell\x07 Tab\t CR\r LF\n",
    std::string(kNulName, sizeof kNulName - 1),
    "\x1b[2J\x1b[31mRed",
};

TEST(HtmlPage, HostileNamesShowAsText) {
  for (const std::string& hostile : kHostileNames) {
    std::vector<SampleDoor> doors = kSampleDoors;
    doors[1].Name = hostile.substr(0, 37);
    const HtmlReport report = Report(hostile, doors);
    const std::string html = HtmlPage(report);
    EXPECT_TRUE(CleanUtf8(html)) << hostile;
    for (const char* markup : {"<script", "<img", "<h1"})
      EXPECT_EQ(html.find(markup), std::string::npos) << markup << " in the page of " << hostile;
    // The name row and the record row show the bytes as the ASCII bulletin holds them, as far
    // as the console reads them: sequences in a name are the console's.
    const Bulletins bulletins = Write(hostile, doors);
    const auto pages = DrawnPages(html);
    ASSERT_EQ(pages.size(), 1u);
    if (hostile.find('\x1b') == std::string::npos) {
      EXPECT_EQ(RowText(pages[0][2]), platform::Cp437ToUtf8(bulletins.Ascii[3])) << hostile;
      EXPECT_EQ(RowText(pages[0][5]), platform::Cp437ToUtf8(bulletins.Ascii[6])) << hostile;
    }
    // The title and the chart: the name's glyphs, escaped.
    std::string glyphs;
    for (char c : hostile.substr(0, 37)) {
      // Each byte becomes its glyph first, and the five markup characters then become references,
      // so a reference already present in a name is expected to be escaped once more.
      const std::string glyph(platform::Cp437Glyph(static_cast<uint8_t>(c)));
      glyphs += glyph == "&"    ? "&amp;"
                : glyph == "<"  ? "&lt;"
                : glyph == ">"  ? "&gt;"
                : glyph == "\"" ? "&quot;"
                : glyph == "'"  ? "&#39;"
                                : glyph;
    }
    EXPECT_NE(html.find("<span class=\"door\">" + glyphs + "</span>"), std::string::npos)
        << hostile;
  }
}

TEST(HtmlPage, SelfContainedPageTitledByTheBoard) {
  // The padding around the name must be gone from the title checked below.
  const std::string html = HtmlPage(Report("  " + kSampleBoard + "  ", kSampleDoors));
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0),
            0u);
  EXPECT_NE(html.find("<title>The Sample Zelkor Board \xE2\x80\x94 Door Usage Report</title>"),
            std::string::npos);
  EXPECT_NE(html.find("name=\"viewport\""), std::string::npos);
  EXPECT_NE(html.find("white-space:pre"), std::string::npos);
  EXPECT_NE(html.find("overflow-x:auto"), std::string::npos);
  for (const char* outside :
       {"<script", "<link", "<img", "<iframe", "src=", "href=", "url(", "@import", "http"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  for (const char* code : {"@CLS@", "@MORE@"}) EXPECT_EQ(html.find(code), std::string::npos);
  EXPECT_TRUE(CleanUtf8(html));
  EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
  EXPECT_NE(HtmlPage(Report("", {})).find("<title>Door Usage Report</title>"), std::string::npos);
}

TEST(HtmlPage, SameReportSameBytes) {
  const HtmlReport report = Report(kSampleBoard, kSampleDoors);
  const HtmlReport copy = report;
  EXPECT_EQ(HtmlPage(report), HtmlPage(copy));
  HtmlReport other = report;
  // The ANSI lines stay the same in this copy, so the bytes can differ only if the page also takes
  // the number of uses from report.Doors.
  other.Doors[0].Uses++;
  EXPECT_NE(HtmlPage(report), HtmlPage(other));
}

}  // namespace
}  // namespace korvel::bulletin
