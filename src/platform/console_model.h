// The console's window as plain data: its cells, the cursor and the text colour, and the rules
// by which writing moves the cursor (wrap at the right edge, scroll at the bottom). Nothing here
// knows the host; the console operations draw on a terminal from what these functions report.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/console.h"

namespace korvel::platform {

inline constexpr uint8_t kConsoleDefaultColor = 7;
// The largest window the model keeps, in each direction: every screen of the program fits in
// 80 x 25, and a terminal of any size then costs at most 255 x 255 cells.
inline constexpr int kConsoleMaxSide = 255;

struct ConsoleModel {
  int Width = 80;
  int Height = 25;
  std::vector<ConsoleCell> Cells;  // row by row, Width * Height
  int CursorX = 1;
  int CursorY = 1;
  uint8_t Color = kConsoleDefaultColor;
};

// Where the cursor went after a character or a line end.
enum class CursorStep {
  SameRow,   // moved one column right
  NextRow,   // column 1 of the next row
  Scrolled,  // the window scrolled up one row; the cursor is at column 1 of the bottom row
};

// An empty window of the given size (sizes below 1 count as 1, above kConsoleMaxSide as
// kConsoleMaxSide), cursor home, colour 7.
void ModelReset(ConsoleModel& model, int width, int height);
// Spaces in colour 7 everywhere, cursor home; the text colour stays.
void ModelClear(ConsoleModel& model);
// False (and nothing moves) when the position is outside the window.
bool ModelGotoXY(ConsoleModel& model, int column, int row);
void ModelSetColor(ConsoleModel& model, uint8_t color);
// Puts one CP437 byte at the cursor in the current colour and moves the cursor on.
CursorStep ModelPutChar(ConsoleModel& model, uint8_t byte);
CursorStep ModelNewLine(ConsoleModel& model);
// A blank cell in colour 7 for a position outside the window.
ConsoleCell ModelCellAt(const ConsoleModel& model, int column, int row);

}  // namespace korvel::platform
