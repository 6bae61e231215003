/*
 * Keeps the console window as a flat array of cells, stored row by row, and moves the cursor
 * through it as text arrives. ModelReset has to run first, because a new ConsoleModel has its
 * sides set but no cells yet. ModelPutChar leaves the right edge to ModelNewLine, which scrolls at
 * the bottom.
 */
#include "platform/console_model.h"

#include <algorithm>

namespace korvel::platform {
namespace {

constexpr ConsoleCell kBlank{' ', kConsoleDefaultColor};

// Checks no bounds: it relies on the cursor staying within 1..Width and 1..Height. At width 80,
// column 3 of row 2 is index 82.
ConsoleCell& CellRef(ConsoleModel& model, int column, int row) {
  return model.Cells[static_cast<size_t>(row - 1) * model.Width + (column - 1)];
}

void ScrollUp(ConsoleModel& model) {
  auto width = static_cast<std::ptrdiff_t>(model.Width);
  // In a window one row high nothing moves here, and the fill alone blanks the row.
  std::move(model.Cells.begin() + width, model.Cells.end(), model.Cells.begin());
  std::fill(model.Cells.end() - width, model.Cells.end(), kBlank);
}

}  // namespace

void ModelReset(ConsoleModel& model, int width, int height) {
  model.Width = std::clamp(width, 1, kConsoleMaxSide);
  model.Height = std::clamp(height, 1, kConsoleMaxSide);
  model.Cells.assign(static_cast<size_t>(model.Width) * model.Height, kBlank);
  model.CursorX = 1;
  model.CursorY = 1;
  model.Color = kConsoleDefaultColor;
}

void ModelClear(ConsoleModel& model) {
  std::fill(model.Cells.begin(), model.Cells.end(), kBlank);
  model.CursorX = 1;
  model.CursorY = 1;
}

bool ModelGotoXY(ConsoleModel& model, int column, int row) {
  if (column < 1 || column > model.Width || row < 1 || row > model.Height) return false;
  model.CursorX = column;
  model.CursorY = row;
  return true;
}

void ModelSetColor(ConsoleModel& model, uint8_t color) {
  model.Color = static_cast<uint8_t>(color & 0x0F);
}

CursorStep ModelPutChar(ConsoleModel& model, uint8_t byte) {
  CellRef(model, model.CursorX, model.CursorY) = ConsoleCell{byte, model.Color};
  if (model.CursorX < model.Width) {
    ++model.CursorX;
    return CursorStep::SameRow;
  }
  // The wrap comes with the byte that fills the last column, not with the next one, so filling the
  // bottom right cell scrolls at once.
  return ModelNewLine(model);
}

CursorStep ModelNewLine(ConsoleModel& model) {
  model.CursorX = 1;
  if (model.CursorY < model.Height) {
    ++model.CursorY;
    return CursorStep::NextRow;
  }
  ScrollUp(model);
  return CursorStep::Scrolled;
}

ConsoleCell ModelCellAt(const ConsoleModel& model, int column, int row) {
  if (column < 1 || column > model.Width || row < 1 || row > model.Height) return kBlank;
  return model.Cells[static_cast<size_t>(row - 1) * model.Width + (column - 1)];
}

}  // namespace korvel::platform
