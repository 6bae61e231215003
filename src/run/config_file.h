// The configuration file: eight numbered text lines and an optional ninth, no keys. Lines are read
// by the text file's rules (CR ends a line, LF after it skipped, Ctrl-Z ends the text, 255
// characters kept), with one more of the program's own: a bare LF ends a line too, as a Linux
// editor writes it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::run {

// The lines every board has: board name, a line nothing reads, MainBbsPath, NodePath,
// BulletinName, SecurityLevel, OldDays and PurgeDays.
inline constexpr int16_t kConfigLineCount = 8;
// The optional line after them: the host path of the report's web page; empty or absent for
// none.
inline constexpr int16_t kHtmlPageLine = 9;
// The lines a run reads, the optional one included.
inline constexpr int16_t kConfigLinesRead = kHtmlPageLine;
// The days of lines 7 and 8 where their low 8 bits are 0.
inline constexpr uint8_t kDefaultOldDays = 7;
inline constexpr uint8_t kDefaultPurgeDays = 15;

// The lines of the configuration file, split from its bytes by the rules above, and what about
// them a sysop may want to know.
struct ConfigText {
  std::vector<std::string> Lines;  // every line up to the end of the text (or the last asked for)
  int BareLfEnds = 0;              // lines ended by an LF with no CR before it
  int CutLines = 0;                // lines longer than 255 characters
  bool CtrlZ = false;              // a Ctrl-Z ended the text
};

// The splitter, fed the file's bytes piece by piece as they are read.
struct ConfigSplitter {
  ConfigText Text;
  std::size_t MaxLines = 0;  // no line after this one is wanted; 0 for all
  std::string Line;          // the line being read, its first 255 characters
  std::size_t Length = 0;
  bool AfterCr = false;  // the last byte fed was the CR that ended a line
  bool Over = false;     // the text is over: no more bytes are wanted
};
// False once the text is over (a Ctrl-Z, or the last line wanted has ended).
bool FeedConfigBytes(ConfigSplitter& splitter, std::string_view bytes);
// The end of the file: a last line without a line end is a line too.
ConfigText EndConfigText(ConfigSplitter& splitter);
// All lines of the bytes of a whole file.
ConfigText SplitConfigLines(std::string_view bytes);

// Lines 1 to `count` in one open of the file, each its first 255 characters (empty past the
// end of the text). Checked: a failure ends the program with the I/O error report.
std::vector<std::string> ReadConfigLines(std::string_view fileName, int16_t count);

// A UTF-8 byte order mark, as an editor may save at the start of a file: to the board and
// korvel three CP437 characters of its first line.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
bool StartsWithByteOrderMark(std::string_view line);
// What a run reads there, for a warning of the line.
std::string ByteOrderMarkWords();

// Decimal or "$" hexadecimal, optional sign, leading spaces; 0 for anything else.
int32_t StrToInt(std::string_view text);
std::string IntToStr(int32_t value);

// Line 6 decoded: the low 16 bits of StrToInt, taken as signed.
int16_t DecodeSecurityLevel(std::string_view line6);
// Lines 7 and 8 decoded: the low 8 bits of StrToInt, with 7 and 15 in place of 0.
uint8_t DecodeOldDays(std::string_view line7);
uint8_t DecodePurgeDays(std::string_view line8);

}  // namespace korvel::run
