// Rewrites the ASCII (.BBS) and ANSI (.ANS) door usage bulletins from KORVEL.DAT, ageing and
// purging the records as it goes, and, where the configuration names one, the report's web
// page after them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::bulletin {

std::string PadSpaces(int n);
// What the pages show and how records age: the board's name (configuration line 1) and the
// decoded lines 7 and 8; and where the web page goes (line 9, a host path; empty for none).
struct BulletinSettings {
  std::string BoardName;
  uint8_t OldDays;
  uint8_t PurgeDays;
  std::string HtmlPagePath{};
};

// The pages a pass writes of `recordCount` records, 15 to a page: one at least, which shows
// an empty file's bulletins their header and footer.
uint32_t PagesWritten(uint32_t recordCount);

void WriteBulletins(std::string_view bulletinBase, const BulletinSettings& settings);

}  // namespace korvel::bulletin
