/*
 * Builds the lines of the ASCII bulletin as strings and does no I/O; the bulletin pass calls the
 * page header, record row and page footer through its layout table and writes what they return.
 * The ANSI layout reuses the borders, the page number field and the name row, so a change of width
 * here shifts both bulletins.
 */
#include "bulletin/ascii_layout.h"

#include "bulletin/bulletin_pass.h"
#include "bulletin/frame_chars.h"
#include "run/config_file.h"
#include "share/pstring.h"

namespace korvel::bulletin {
namespace {

std::string Horizontal(std::size_t count) { return std::string(count, kFrameHorizontal); }

}  // namespace

std::string PageNumberField(uint32_t number) {
  std::string text = run::IntToStr(static_cast<int32_t>(number));
  return number < 10 ? " " + text : text;
}

std::string TopBorder() { return kFrameTopLeft + Horizontal(77) + kFrameTopRight; }

std::string BottomBorder() { return kFrameBottomLeft + Horizontal(77) + kFrameBottomRight; }

// Comes to 79 columns, like the borders, while both numbers take two characters; a number of 100
// or more pushes the right frame outwards.
std::string AsciiTitleRow(uint32_t pageNumber, uint32_t pageCount) {
  return kFrameVertical + PadSpaces(30) + "Door Usage Report:" + PadSpaces(15) + "Page " +
         PageNumberField(pageNumber) + " of " + PageNumberField(pageCount) + " " + kFrameVertical;
}

std::string AsciiNameRow(std::string_view boardName) {
  std::string row = kFrameVertical + PadSpaces(39 - static_cast<int>(boardName.size() / 2));
  row = Truncated(row + std::string(boardName));
  // Counted from the row's real length, so odd and even names close in the same column: 10
  // characters get 34 spaces in front and end at column 45.
  row += PadSpaces(kRowWidth - 1 - static_cast<int>(row.size()));
  return Truncated(row + kFrameVertical);
}

std::string AsciiColumnHeaderRow() {
  return kFrameTeeRight + Horizontal(1) + "Door:" + Horizontal(35) + "Date:" + Horizontal(6) +
         "Time:" + Horizontal(3) + "Uses:" + Horizontal(2) + "Avg Time:" + Horizontal(1) +
         kFrameTeeLeft;
}

std::vector<std::string> AsciiPageHeader(uint32_t pageNumber, uint32_t pageCount,
                                         std::string_view boardName) {
  return {kClearScreenCode, TopBorder(), AsciiTitleRow(pageNumber, pageCount),
          AsciiNameRow(boardName), AsciiColumnHeaderRow()};
}

std::string AsciiRecordRow(const RecordFields& fields) {
  return Truncated(PlainRowBody(fields) + FinalFill(fields) + kFrameVertical);
}

std::vector<std::string> AsciiPageFooter() { return {BottomBorder(), kMorePromptCode}; }

}  // namespace korvel::bulletin
