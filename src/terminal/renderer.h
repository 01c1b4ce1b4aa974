// Frames as bytes: what must be sent to turn the screen shown into the next.
#pragma once

#include <algorithm>
#include <string>

#include "terminal/cell_grid.h"
#include "terminal/cursor_shape.h"
#include "terminal/output_options.h"
#include "terminal/pen.h"

namespace terminal {

struct Cursor {
  bool visible = true;
  // A row outside the screen (-1) in the screen shown: where the
  // terminal's cursor is, is not known, and the next frame places it
  // absolutely before anything relative.
  int row = 0;
  int column = 0;
  CursorShape shape = CursorShape::Default;

  friend bool operator==(const Cursor&, const Cursor&) = default;
};

struct Screen {
  // What the terminal shows from its top-left corner. Every cell beyond is
  // blank in the terminal's own colours, so a terminal of any size costs
  // no more memory than the cells.
  CellGrid cells;
  Cursor cursor;
  // The terminal's size, at least the cells'; 0 for the cells' own.
  int rows = 0;
  int columns = 0;

  int TerminalRows() const { return std::max(rows, cells.rows()); }
  int TerminalColumns() const { return std::max(columns, cells.columns()); }

  friend bool operator==(const Screen&, const Screen&) = default;
};

// The bytes that turn a terminal showing `shown` into one showing `next`.
// If shown has no cells, or another size, the terminal's content is
// unknown: the whole of next is painted, and the cursor's visibility and
// shape are sent whatever shown.cursor says. A shown cursor row of -1
// means only its position is unknown (the terminal may have moved it): the
// frame begins with an absolute move. Only cursor moves, SGR,
// erases and glyphs are sent; never a raw control byte from a cell. pen is
// the terminal's pen before the bytes and is updated to the one after
// them. Cells are compared as the terminal shows them: a blank (space or
// 0x00) shows only its background, so its foreground is neither compared
// nor kept, and on the Linux console a bright background is shown dark.
std::string Diff(const Screen& shown, const Screen& next,
                 const OutputOptions& options, std::uint16_t& pen);

}  // namespace terminal
