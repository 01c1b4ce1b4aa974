// The keys a form lists on request: the panel that F1 lays over the form,
// and the lines that a terminal too small for the form shows of them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_grid.h"
#include "terminal/tty.h"

namespace forms {

// One row of the list: keys, as "Ctrl+C, Ctrl+Insert", and what they do.
struct KeyHelpRow {
  std::string_view keys;
  std::string_view action;
  // The keys end the run. They are the only ones that still work while
  // the terminal is too small for the form, so its notice names them.
  bool leaves = false;
};

// Lays the panel over grid, centred: one line a row, the keys in a column
// as wide as the widest, then what they do; in attr, with a margin of one
// row above and below and two columns on each side. A panel larger than the
// grid is cut at its edges.
void DrawKeyHelp(terminal::CellGrid& grid, std::span<const KeyHelpRow> rows,
                 std::uint16_t attr);

// Where the panel's first line begins in a grid of that size, kept inside
// it: while the panel shows, the cursor stands there, so that a screen
// reader, which follows the cursor, reads the panel from its first line.
struct KeyHelpStart {
  int row = 0;
  int column = 0;
};
KeyHelpStart KeyHelpFirstLine(terminal::Size grid,
                              std::span<const KeyHelpRow> rows);

// The rows that leave, one line each, as "Escape: save and leave".
std::vector<std::string> LeavingKeyLines(std::span<const KeyHelpRow> rows);

}  // namespace forms
