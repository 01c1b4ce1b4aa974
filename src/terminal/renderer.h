// Frames as bytes: what must be sent to turn the screen shown into the next.
#pragma once

#include <string>

#include "terminal/cell_grid.h"

namespace terminal {

enum class CursorShape : std::uint8_t {
  Default,    // the shape the terminal had before we started
  Underline,  // insert mode
  Block,      // overwrite mode
};

struct Cursor {
  bool visible = true;
  int row = 0;
  int column = 0;
  CursorShape shape = CursorShape::Default;

  friend bool operator==(const Cursor&, const Cursor&) = default;
};

struct Screen {
  CellGrid cells;  // exactly the terminal's size
  Cursor cursor;

  friend bool operator==(const Screen&, const Screen&) = default;
};

struct OutputOptions {
  bool utf8 = true;           // glyphs in UTF-8, else ASCII with '?'
  bool linux_console = false; // its cursor shape sequence, no bright bg
};

// The colours the terminal draws in: a cell attribute, kDefaultColours, or
// kUnknownPen when nothing is known (at start, after another program wrote).
inline constexpr std::uint16_t kUnknownPen = 0xFFFF;

// The bytes that turn a terminal showing `shown` into one showing `next`.
// Pre: both grids have the same size. If shown is empty (no rows) the
// terminal's content is unknown and the whole of next is painted. Only
// cursor moves, SGR colours, erases (which fill in the current background)
// and glyphs are sent; never a raw control byte from a cell. pen is the
// terminal's colours before the bytes and is updated to those after them.
std::string Diff(const Screen& shown, const Screen& next,
                 const OutputOptions& options, std::uint16_t& pen);

}  // namespace terminal
