#include "bulletin/ansi_layout.h"

#include "bulletin/ascii_layout.h"
#include "bulletin/bulletin_pass.h"
#include "bulletin/frame_chars.h"
#include "share/pstring.h"

namespace korvel::bulletin {
namespace {

// Inserts `text` so that its first character becomes the k-th of `row` (from 1): a position
// of 1 or less inserts at the front, one past the end appends. The row stays within 255.
std::string InsertAt(const std::string& row, std::string_view text, int position) {
  std::size_t at = position <= 1 ? 0 : static_cast<std::size_t>(position - 1);
  if (at > row.size()) at = row.size();
  std::string result = row;
  result.insert(at, text);
  return Truncated(result);
}

// The position (from 1) of the first occurrence of `name` in `row`; 0 when absent or empty.
int PositionOf(const std::string& row, std::string_view name) {
  if (name.empty()) return 0;
  std::size_t found = row.find(name);
  return found == std::string::npos ? 0 : static_cast<int>(found) + 1;
}

std::string Horizontal(std::size_t count) { return std::string(count, kFrameHorizontal); }

// A name of 78 characters or more leaves no left fill to hold the yellow sequence, which
// would then land inside the sequence before it; such a name is coloured right where it
// begins and the row is closed straight after it.
constexpr std::size_t kLongestFramedName = 77;

}  // namespace

std::string AnsiTitleRow(uint32_t pageNumber, uint32_t pageCount) {
  return kFrameVertical + std::string(kAnsiTitleBar) + PadSpaces(30) +
         "Door Usage Report:" + PadSpaces(15) + "Page " + PageNumberField(pageNumber) + " of " +
         PageNumberField(pageCount) + " " + kAnsiFrame + kFrameVertical;
}

std::string AnsiNameRow(std::string_view boardName) {
  if (boardName.size() > kLongestFramedName) {
    return Truncated(kFrameVertical + std::string(kAnsiTitleBar) + kAnsiBoardName +
                     std::string(boardName) + kAnsiTitleBar + kAnsiFrame + kFrameVertical);
  }
  std::string row = AsciiNameRow(boardName);
  const int nameLength = static_cast<int>(boardName.size());
  row = InsertAt(row, kAnsiTitleBar, 2);
  row = InsertAt(row, kAnsiBoardName, PositionOf(row, boardName) - 1);
  row = InsertAt(row, kAnsiTitleBar, PositionOf(row, boardName) + nameLength);
  row = InsertAt(row, kAnsiFrame, static_cast<int>(row.size()));
  return row;
}

std::string AnsiColumnHeaderRow() {
  return kFrameTeeRight + Horizontal(1) + kAnsiDoorLabel + "Door:" + kAnsiFrame + Horizontal(35) +
         kAnsiDateLabel + "Date:" + kAnsiFrame + Horizontal(6) + kAnsiTimeLabel +
         "Time:" + kAnsiFrame + Horizontal(3) + kAnsiUsesLabel + "Uses:" + kAnsiFrame +
         Horizontal(2) + kAnsiTimeLabel + "Avg Time:" + kAnsiFrame + Horizontal(1) + kFrameTeeLeft;
}

std::vector<std::string> AnsiPageHeader(uint32_t pageNumber, uint32_t pageCount,
                                        std::string_view boardName) {
  return {kClearScreenCode, kAnsiFrame + TopBorder(), AnsiTitleRow(pageNumber, pageCount),
          AnsiNameRow(boardName), AnsiColumnHeaderRow()};
}

std::string AnsiRecordRow(const RecordFields& f) {
  return Truncated(kFrameVertical + std::string(kAnsiDoorName) + f.DoorName + f.DoorFill +
                   kAnsiDate + f.Date + kAnsiTime + f.TotalFill + f.Total + kAnsiUses + f.UsesFill +
                   f.Uses + kAnsiTime + f.AverageFill + f.Average + kAnsiFrame + FinalFill(f) +
                   kFrameVertical);
}

std::vector<std::string> AnsiPageFooter() {
  return {kAnsiFrame + BottomBorder(), std::string(kAnsiMorePrompt) + kMorePromptCode};
}

}  // namespace korvel::bulletin
