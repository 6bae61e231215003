#include "bulletin/listed_doors.h"

#include <string>

#include "bulletin/frame_chars.h"
#include "usage/door_record.h"

namespace korvel::bulletin {
namespace {

// A row: the frame's bar, the name in 37 columns and a space, then the date of last use.
constexpr std::size_t kDateColumn = 39;
constexpr std::size_t kNameWidth = 37;

// The row without the ANSI layout's colour sequences (ESC [ ... letter).
std::string PlainRow(std::string_view line) {
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      i += 2;
      while (i < line.size() &&
             !((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= 'a' && line[i] <= 'z')))
        ++i;
      continue;
    }
    plain += line[i];
  }
  return plain;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "MM-DD-YYYY" at the row's date column.
bool HasDate(std::string_view row) {
  if (row.size() < kDateColumn + 10) return false;
  const std::string_view date = row.substr(kDateColumn, 10);
  for (std::size_t i = 0; i < date.size(); ++i) {
    const bool dash = i == 2 || i == 5;
    if (dash ? date[i] != '-' : !IsDigit(date[i])) return false;
  }
  return true;
}

bool IsDoorRow(std::string_view line) {
  const std::string row = PlainRow(line);
  if (row.empty() || row[0] != kFrameVertical || !HasDate(row)) return false;
  std::string_view name = std::string_view(row).substr(1, kNameWidth);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return !name.empty() && name != usage::kDeletedName;
}

}  // namespace

uint32_t ListedDoorCount(std::string_view bulletinText) {
  uint32_t doors = 0;
  std::size_t at = 0;
  while (at < bulletinText.size()) {
    std::size_t end = bulletinText.find('\r', at);
    if (end == std::string_view::npos) end = bulletinText.size();
    if (IsDoorRow(bulletinText.substr(at, end - at))) ++doors;
    at = end + 1;
    if (at < bulletinText.size() && bulletinText[at] == '\n') ++at;
  }
  return doors;
}

}  // namespace korvel::bulletin
