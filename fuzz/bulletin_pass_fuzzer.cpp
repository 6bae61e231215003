// A whole bulletin pass over a fuzzed KORVEL.DAT (the input is the file): both bulletins are
// written and the records aged and purged. Properties: the pass ends normally; KORVEL.DAT
// keeps its size and every record is either untouched or only renamed "<deleted>" (no other
// byte changes, the trailing fragment stays); both bulletins are whole: framed pages of at
// most 15 rows, one row per whole record, the .ANS ending with ESC "[255D".
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_pass.h"
#include "fuzz_support.h"

namespace {

// The size of one door record. It is written out here instead of taken from the program, so the
// checks measure the file by their own figure.
constexpr std::size_t kRecord = 52;
const std::string kEsc = "\x1b";
const std::string kBar = "\xB3";
// 1 + 77 + 1 characters make a border 79 wide, the same as the bottom one.
const std::string kTop = "\xDA" + std::string(77, '\xC4') + "\xBF";
const std::string kBottom = "\xC0" + std::string(77, '\xC4') + "\xD9";

// Cuts at CR LF pairs only, so a lone CR or LF stays inside its line. Text after the last pair
// breaks the property, while an empty text passes here and gives no lines, which CheckBulletin
// then refuses.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    korvel::fuzz::Check(end != std::string::npos, "bulletin does not end with CR LF");
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

bool StartsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
bool EndsWith(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// Checks the page structure and returns the number of record rows.
std::size_t CheckBulletin(const std::string& text, bool ansi) {
  using korvel::fuzz::Check;
  std::vector<std::string> lines = SplitLines(text);
  for (const std::string& line : lines) Check(line.size() <= 255, "a line over 255 characters");
  // The closing escape line belongs to no page. It is taken off so that the page walk below meets
  // the same layout in both forms.
  if (ansi) {
    Check(!lines.empty() && lines.back() == kEsc + "[255D", "ANSI bulletin's last line");
    lines.pop_back();
  }
  const std::string frame = ansi ? kEsc + "[0;34m" : "";
  const std::string more = ansi ? kEsc + "[0;37m@MORE@" : "@MORE@";
  // In a record row the colour follows the left bar, whereas `frame` stands in front of the border
  // it colours.
  const std::string rowStart = ansi ? kBar + kEsc + "[0;1m" : kBar;
  std::size_t i = 0, rows = 0, page = 0;
  bool lastPageShort = false;
  Check(!lines.empty(), "empty bulletin");
  while (i < lines.size()) {
    // Only the last page may be short. 20 records must give pages of 15 and 5 rows; a split of 5
    // and 15 fails here when the second page begins.
    Check(!lastPageShort, "a page of fewer than 15 rows before the last");
    // The smallest page has seven lines: five of heading, the bottom border and the prompt. A page
    // without rows is accepted, and checking the seven first keeps the fixed offsets below inside
    // the vector.
    Check(i + 7 <= lines.size(), "a page cut short");
    ++page;
    Check(lines[i] == "@CLS@", "page does not start with @CLS@");
    Check(lines[i + 1] == frame + kTop, "top border");
    Check(StartsWith(lines[i + 2], kBar) && EndsWith(lines[i + 2], frame + kBar) &&
              lines[i + 2].find("Door Usage Report:") != std::string::npos,
          "title row");
    // The page number is padded to two places, so page 9 is sought as "Page  9 of " and page 10 as
    // "Page 10 of ".
    const std::string pageField = (page < 10 ? " " : "") + std::to_string(page);
    Check(lines[i + 2].find("Page " + pageField + " of ") != std::string::npos,
          "page number out of order");
    Check(StartsWith(lines[i + 3], kBar) && EndsWith(lines[i + 3], frame + kBar), "name row");
    Check(StartsWith(lines[i + 4], "\xC3\xC4") && EndsWith(lines[i + 4], "\xC4\xB4"),
          "column header row");
    i += 5;
    std::size_t pageRows = 0;
    // Rows run until the bottom border. If the border is missing the loop stops at the first line
    // that is not a row, or at the end of the lines, where the footer check catches it.
    while (i < lines.size() && lines[i] != frame + kBottom) {
      Check(StartsWith(lines[i], rowStart) && EndsWith(lines[i], kBar), "record row frame");
      ++pageRows;
      ++i;
    }
    Check(i + 2 <= lines.size() && lines[i + 1] == more, "page footer");
    Check(pageRows <= 15, "more than 15 rows on a page");
    lastPageShort = pageRows < 15;
    rows += pageRows;
    i += 2;
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace korvel;
  fuzz::SetUpOnce();
  const std::string before(reinterpret_cast<const char*>(data), size);
  fuzz::WriteHostFile("KORVEL.DAT", before);
  // The last two lines hold the same 7 and 15 that are handed to WriteBulletins below, so change
  // both places together.
  fuzz::WriteHostFile("KORVEL.CFG", "Fuzz Board\r\n\r\nMAIN\r\nNODE\r\nDOORS\r\n50\r\n7\r\n15\r\n");
  // Written only for its side effect: WriteHostFile makes the DISPLAY folder, which must exist
  // before the bulletins are written into it.
  fuzz::WriteHostFile("DISPLAY/.keep", "");
  const std::optional<int> end = fuzz::RunProgramPart([] {
    bulletin::WriteBulletins("DISPLAY\\DOORS", {"Fuzz Board", 7, 15});
  });
  fuzz::Check(!end, "the bulletin pass ended the program");

  const std::string after = fuzz::ReadHostFile("KORVEL.DAT");
  // This comes before the record loop because the loop indexes `after` by the record count of
  // `before`.
  fuzz::Check(after.size() == before.size(), "KORVEL.DAT changed its size");
  const std::size_t records = before.size() / kRecord;
  bool nameBreaksLines = false;
  for (std::size_t r = 0; r < records; ++r) {
    const char* was = before.data() + r * kRecord;
    const char* now = after.data() + r * kRecord;
    if (std::memcmp(was, now, kRecord) != 0) {
      // Byte 0 is the name's length and bytes 1 to 9 its new text. From byte 10 on nothing may
      // differ, and that includes the tail of a longer old name.
      fuzz::Check(now[0] == 9 && std::memcmp(now + 1, "<deleted>", 9) == 0 &&
                      std::memcmp(was + 10, now + 10, kRecord - 10) == 0,
                  "a record changed beyond its purge");
    }
    // A length byte above 37 counts as 37, the width of the name field, so the search for CR LF
    // stays within the name.
    const std::size_t length =
        static_cast<uint8_t>(now[0]) > 37 ? 37 : static_cast<uint8_t>(now[0]);
    if (std::string_view(now + 1, length).find("\r\n") != std::string_view::npos)
      nameBreaksLines = true;
  }
  // An input of 120 bytes holds two whole records, 104 bytes, and the 16 bytes from offset 104
  // must come back as they were.
  fuzz::Check(after.compare(records * kRecord, std::string::npos, before, records * kRecord) == 0,
              "the trailing fragment changed");

  const std::string ascii = fuzz::ReadHostFile("DISPLAY/DOORS.BBS");
  const std::string ansiText = fuzz::ReadHostFile("DISPLAY/DOORS.ANS");
  // A CR LF inside a name would cut its row in two for SplitLines, so the layout is checked only
  // when no name holds one. The checks on KORVEL.DAT above apply to every input.
  if (!nameBreaksLines) {
    fuzz::Check(CheckBulletin(ascii, false) == records, "ASCII rows are not one per record");
    fuzz::Check(CheckBulletin(ansiText, true) == records, "ANSI rows are not one per record");
  }
  return 0;
}
