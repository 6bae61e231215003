/*
 * Reads configuration text into lines and decodes the numbers in them. ConfigSplitter carries all
 * state between pieces, so a line or a CR LF pair may straddle two reads; FeedConfigBytes takes
 * the bytes and EndConfigText must follow to add an unfinished last line. Files and in-memory text
 * go through the same splitter, so both obey the same line rules.
 */
#include "run/config_file.h"

#include <cstdint>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "share/io_result.h"
#include "share/pstring.h"
#include "share/text_file.h"

namespace korvel::run {
namespace {

constexpr std::size_t kConfigLineCapacity = 255;

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Keeps the low byte only and takes the fallback for zero: "300" gives 44, while "256", an empty
// line and text that is no number give the fallback.
uint8_t DecodeDays(std::string_view line, uint8_t fallback) {
  uint8_t days = static_cast<uint8_t>(static_cast<uint32_t>(StrToInt(line)) & 0xFFu);
  return days == 0 ? fallback : days;
}

}  // namespace

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kCtrlZ = 26;
constexpr uint16_t kReadPiece = 128;

void EndLine(ConfigSplitter& s) {
  if (s.Length > kConfigLineCapacity) ++s.Text.CutLines;
  s.Text.Lines.push_back(std::move(s.Line));
  // A string that was moved from has no promised content, so it is cleared before the next line is
  // gathered.
  s.Line.clear();
  s.Length = 0;
  if (s.MaxLines != 0 && s.Text.Lines.size() >= s.MaxLines) s.Over = true;
}

// Reads the lines from the open file through the splitter, 128 bytes at a time, up to the
// last one wanted. False when a read failed; its code is then pending.
bool ReadLinesFrom(share::TextFile& f, int16_t count, ConfigText& text) {
  ConfigSplitter splitter{};
  // Zero would mean no limit to the splitter, so a count below 1 reads one line, which the resize
  // below drops again.
  splitter.MaxLines = static_cast<std::size_t>(count < 1 ? 1 : count);
  uint8_t piece[kReadPiece];
  for (;;) {
    uint16_t done = 0;
    const uint16_t code =
        platform::Transfers().Read(share::TextFileHandle(f), piece, kReadPiece, done);
    if (code != platform::kDosOk) {
      share::SetIoResult(code);
      return false;
    }
    if (done == 0 ||
        !FeedConfigBytes(splitter, std::string_view(reinterpret_cast<const char*>(piece), done)))
      break;
  }
  text = EndConfigText(splitter);
  // Pads a short file with empty lines, so the caller gets exactly `count` entries and can index
  // them without checking.
  text.Lines.resize(static_cast<std::size_t>(count < 0 ? 0 : count));
  return true;
}

}  // namespace

bool FeedConfigBytes(ConfigSplitter& s, std::string_view bytes) {
  for (const char c : bytes) {
    if (s.Over) return false;
    // The LF of a CR LF pair is skipped, as the CR has already ended the line; LF CR, by contrast,
    // ends two lines.
    const bool lfAfterCr = s.AfterCr && c == kLf;
    s.AfterCr = false;
    if (lfAfterCr) continue;
    if (c == kCtrlZ) {
      s.Text.CtrlZ = true;
      s.Over = true;
      return false;
    }
    if (c == kCr || c == kLf) {
      if (c == kLf) ++s.Text.BareLfEnds;
      s.AfterCr = c == kCr;
      EndLine(s);
      continue;
    }
    // Length counts every byte while Line stops at the capacity: a line of 300 bytes keeps 255,
    // and EndLine sees from Length that it was cut.
    if (s.Length++ < kConfigLineCapacity) s.Line += c;
  }
  return !s.Over;
}

ConfigText EndConfigText(ConfigSplitter& s) {
  // Text after the last line end, or before a Ctrl-Z, still makes a line; a text that ends with a
  // line end gets no empty one added.
  if (s.Length > 0 && !(s.MaxLines != 0 && s.Text.Lines.size() >= s.MaxLines)) EndLine(s);
  return std::move(s.Text);
}

ConfigText SplitConfigLines(std::string_view bytes) {
  ConfigSplitter splitter{};
  splitter.MaxLines = 0;
  FeedConfigBytes(splitter, bytes);
  return EndConfigText(splitter);
}

std::vector<std::string> ReadConfigLines(std::string_view fileName, int16_t count) {
  share::TextFile f{};
  share::AssignText(f, Truncated(fileName), share::BareLf::EndsLine);
  share::OpenTextForReading(f);
  share::CheckIo();
  ConfigText text;
  // The result can be ignored: a failed read leaves its code pending for the CheckIo that follows.
  ReadLinesFrom(f, count, text);
  share::CheckIo();
  share::CloseText(f);
  share::CheckIo();
  return std::move(text.Lines);
}

// Takes leading spaces, one sign, then decimal digits or "$" and hexadecimal ones; anything else,
// even a trailing space, makes the whole text 0. "-$10" gives -16, and "12 " gives 0.
int32_t StrToInt(std::string_view text) {
  text = text.substr(0, kMaxText);
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t magnitude = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return 0;
    for (; i < text.size(); ++i) {
      int digit = HexDigitValue(text[i]);
      if (digit < 0) return 0;
      // Tested before the shift, which would push the top four bits out; leading zeros therefore
      // do not count against the limit.
      if (magnitude > 0x0FFFFFFFu) return 0;  // would need more than 32 bits
      magnitude = magnitude << 4 | static_cast<uint32_t>(digit);
    }
  } else {
    if (i == text.size()) return 0;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c < '0' || c > '9') return 0;
      uint32_t next = magnitude * 10u + static_cast<uint32_t>(c - '0');
      // The first test catches products that could wrap 32 bits, the second those just past the
      // range: "2147483647" is kept, "2147483648" gives 0, and so does "-2147483648".
      if (magnitude > 214748364u || next > 2147483647u) return 0;
      magnitude = next;
    }
  }
  // Unsigned arithmetic: a hexadecimal value with its top bit set wraps to a negative number.
  uint32_t bits = negative ? 0u - magnitude : magnitude;
  return static_cast<int32_t>(bits);
}

std::string IntToStr(int32_t value) { return std::to_string(value); }

// Keeps the low 16 bits as a signed number: "65535" gives -1 and "65536" gives 0.
int16_t DecodeSecurityLevel(std::string_view line6) {
  uint32_t bits = static_cast<uint32_t>(StrToInt(line6));
  return static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFFu));
}

bool StartsWithByteOrderMark(std::string_view line) {
  return line.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark;
}

std::string ByteOrderMarkWords() {
  return "starts with a UTF-8 byte order mark (EF BB BF), which the board and korvel read as "
         "the text's first three characters, \"" +
         std::string(kUtf8ByteOrderMark) + "\" in CP437";
}

uint8_t DecodeOldDays(std::string_view line7) { return DecodeDays(line7, kDefaultOldDays); }
uint8_t DecodePurgeDays(std::string_view line8) { return DecodeDays(line8, kDefaultPurgeDays); }

}  // namespace korvel::run
