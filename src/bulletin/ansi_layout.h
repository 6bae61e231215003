// The lines of the ANSI door usage bulletin (.ANS): the ASCII lines with colour sequences
// added, so each shows on screen exactly the characters of its ASCII line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/record_fields.h"

namespace korvel::bulletin {

// Select Graphic Rendition and cursor sequences.
inline constexpr const char* kAnsiFrame = "\x1b[0;34m";        // reset, blue
inline constexpr const char* kAnsiTitleBar = "\x1b[1;37;44m";  // bright white on blue
inline constexpr const char* kAnsiBoardName = "\x1b[1;33m";    // bright yellow
inline constexpr const char* kAnsiDoorLabel = "\x1b[0;37m";    // reset, white
inline constexpr const char* kAnsiDateLabel = "\x1b[32;40m";   // green on black
inline constexpr const char* kAnsiTimeLabel = "\x1b[0;36m";    // reset, cyan
inline constexpr const char* kAnsiUsesLabel = "\x1b[35;40m";   // magenta on black
inline constexpr const char* kAnsiDoorName = "\x1b[0;1m";      // reset, bright
inline constexpr const char* kAnsiDate = "\x1b[1;32m";         // bright green
inline constexpr const char* kAnsiTime = "\x1b[1;36m";         // bright cyan
inline constexpr const char* kAnsiUses = "\x1b[1;35;40m";      // bright magenta on black
inline constexpr const char* kAnsiMorePrompt = "\x1b[0;37m";   // reset, white
// The bulletin's last line: the cursor back to the left margin.
inline constexpr const char* kAnsiClosingLine = "\x1b[255D";

std::string AnsiTitleRow(uint32_t pageNumber, uint32_t pageCount);
std::string AnsiNameRow(std::string_view boardName);
std::string AnsiColumnHeaderRow();

std::vector<std::string> AnsiPageHeader(uint32_t pageNumber, uint32_t pageCount,
                                        std::string_view boardName);
std::string AnsiRecordRow(const RecordFields& fields);
std::vector<std::string> AnsiPageFooter();

}  // namespace korvel::bulletin
