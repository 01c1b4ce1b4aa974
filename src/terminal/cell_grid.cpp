/*
 * Fills and prints a screen kept as one row-major array of cells. Put and Fill clip to the grid,
 * so a caller may pass positions partly or wholly outside it; at() does no such check, so both
 * settle their bounds before calling it.
 */
#include "terminal/cell_grid.h"

#include <algorithm>
#include <cstdio>

namespace terminal {

// Negative sizes become 0 first, since cast to size_t they would be huge. The cells_ initializer
// reads rows_ and columns_, so those must stay declared before it.
CellGrid::CellGrid(int rows, int columns, Cell fill)
    : rows_(std::max(rows, 0)),
      columns_(std::max(columns, 0)),
      cells_(
          static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_),
          fill) {}

void CellGrid::Put(int row, int column, std::string_view text,
                   std::uint16_t attr) {
  if (row < 0 || row >= rows_) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Added as long long so that the sum cannot overflow int. With column -2 the first two
    // characters are skipped and the third lands in column 0.
    const long long target = column + static_cast<long long>(i);
    if (target >= columns_) break;
    if (target < 0) continue;
    at(row, static_cast<int>(target)) = {static_cast<std::uint8_t>(text[i]),
                                         attr};
  }
}

void CellGrid::Fill(int row, int column, int width, Cell cell) {
  if (row < 0 || row >= rows_ || width <= 0) return;
  const int first = std::max(column, 0);
  // Column 78 with width 5 on 80 columns gives end 80, so two cells are filled.
  const int end = static_cast<int>(
      std::min<long long>(static_cast<long long>(column) + width, columns_));
  for (int c = first; c < end; ++c) at(row, c) = cell;
}

std::string CellGrid::RowText(int row) const {
  std::string text;
  text.reserve(static_cast<std::size_t>(columns_));
  for (int c = 0; c < columns_; ++c) {
    // Bytes outside printable ASCII become '.', which keeps the row one character per cell.
    const std::uint8_t glyph = at(row, c).glyph;
    text.push_back(glyph >= 0x20 && glyph <= 0x7E ? static_cast<char>(glyph)
                                                  : '.');
  }
  return text;
}

// Each row as its text, then its attributes as runs ("70*37 71*4"): a
// failure that differs only in colour stays readable.
std::ostream& operator<<(std::ostream& out, const CellGrid& grid) {
  out << grid.rows() << "x" << grid.columns() << "\n";
  for (int row = 0; row < grid.rows(); ++row) {
    out << "|" << grid.RowText(row) << "|";
    int column = 0;
    while (column < grid.columns()) {
      const std::uint16_t attr = grid.at(row, column).attr;
      int end = column;
      while (end < grid.columns() && grid.at(row, end).attr == attr) ++end;
      char run[24];
      std::snprintf(run, sizeof run, " %02x*%d", static_cast<unsigned>(attr),
                    end - column);
      out << run;
      column = end;
    }
    out << "\n";
  }
  return out;
}

}  // namespace terminal
