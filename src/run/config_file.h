// The configuration file: eight numbered text lines, no keys. Lines are read by the text
// file's rules (CR ends a line, LF after it skipped, Ctrl-Z ends the text, 255 characters kept),
// with one more of the program's own: a bare LF ends a line too, as a Linux editor writes it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::run {

// The text of line `lineNumber` (from 1), empty past the end. Checked: a failure ends the
// program with the I/O error report.
std::string ReadConfigLine(std::string_view fileName, int16_t lineNumber);
// Lines 1 to `count` in one open of the file, each as ReadConfigLine gives it. Checked alike.
std::vector<std::string> ReadConfigLines(std::string_view fileName, int16_t count);
// The same without checks: a failure gives empty text and leaves nothing pending.
std::string ReadConfigLineQuiet(std::string_view fileName, int16_t lineNumber);

// Decimal or "$" hexadecimal, optional sign, leading spaces; 0 for anything else.
int32_t StrToInt(std::string_view text);
std::string IntToStr(int32_t value);

// Line 6 decoded: the low 16 bits of StrToInt, taken as signed.
int16_t DecodeSecurityLevel(std::string_view line6);
// Lines 7 and 8 decoded: the low 8 bits of StrToInt, with 7 and 15 in place of 0.
uint8_t DecodeOldDays(std::string_view line7);
uint8_t DecodePurgeDays(std::string_view line8);

}  // namespace korvel::run
