// The lines of the ASCII door usage bulletin (.BBS): page header, record row and page footer,
// as CP437 byte strings without their line ends.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/record_fields.h"

namespace korvel::bulletin {

// The board's display codes: clear the screen, and the more prompt.
inline constexpr const char* kClearScreenCode = "@CLS@";
inline constexpr const char* kMorePromptCode = "@MORE@";

constexpr int kRowsPerPage = 15;

// A page number or page count as the title row shows it: a space in front below 10.
std::string PageNumberField(uint32_t number);

std::string TopBorder();
std::string BottomBorder();
std::string AsciiTitleRow(uint32_t pageNumber, uint32_t pageCount);
// BoardName centred in the frame; a name of 77 characters or more runs past column 79.
std::string AsciiNameRow(std::string_view boardName);
std::string AsciiColumnHeaderRow();

std::vector<std::string> AsciiPageHeader(uint32_t pageNumber, uint32_t pageCount,
                                         std::string_view boardName);
std::string AsciiRecordRow(const RecordFields& fields);
std::vector<std::string> AsciiPageFooter();

}  // namespace korvel::bulletin
