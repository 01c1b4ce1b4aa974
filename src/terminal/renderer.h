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
  bool utf8 = true;            // glyphs in UTF-8, else ASCII with '?'
  bool linux_console = false;  // its cursor shape sequence, no bright bg
  // Erased cells take the current background colour, as in xterm, VTE,
  // tmux and the Linux console. GNU screen erases in the default colours
  // unless its bce option is on: clear this there, and every coloured blank
  // is then written as a space.
  bool background_erase = true;
};

// The colours the terminal draws in: a cell attribute, kDefaultColours, or
// kUnknownPen when nothing is known (at start, after another program wrote).
// kReversed | attribute: that attribute's colours are set and reverse video
// is on, so glyphs show with foreground and background swapped (one short
// SGR turns a field's colours into its selection's).
inline constexpr std::uint16_t kUnknownPen = 0xFFFF;
inline constexpr std::uint16_t kReversed = 0x200;

// The bytes that turn a terminal showing `shown` into one showing `next`.
// Pre: both grids have the same size. If shown is empty (no rows) the
// terminal's content is unknown: the whole of next is painted, and the
// cursor's visibility and shape are sent whatever shown.cursor says. A
// shown cursor row of -1 means only its position is unknown (the terminal
// may have moved it): the frame begins with an absolute move. Only
// cursor moves, SGR colours, erases (which fill in the current background)
// and glyphs are sent; never a raw control byte from a cell. pen is the
// terminal's colours before the bytes and is updated to those after them.
// Cells are compared as the terminal shows them: a blank (space or 0x00)
// shows only its background, so its foreground is neither compared nor
// kept, and on the Linux console a bright background is shown dark.
std::string Diff(const Screen& shown, const Screen& next,
                 const OutputOptions& options, std::uint16_t& pen);

}  // namespace terminal
