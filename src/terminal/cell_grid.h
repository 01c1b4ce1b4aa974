// A screen as cells of a PC text screen: a byte and its attribute.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace terminal {

// Attribute of a cell beyond the form: the terminal's own default colours.
inline constexpr std::uint16_t kDefaultColours = 0x100;

struct Cell {
  std::uint8_t glyph = ' ';
  std::uint16_t attr = kDefaultColours;  // background * 16 + foreground

  friend bool operator==(const Cell&, const Cell&) = default;
};

class CellGrid {
 public:
  CellGrid() = default;
  CellGrid(int rows, int columns, Cell fill = {});

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  Cell& at(int row, int column) { return cells_[Index(row, column)]; }
  const Cell& at(int row, int column) const {
    return cells_[Index(row, column)];
  }
  // Writes text from (row, column) on, clipped at the right edge.
  void Put(int row, int column, std::string_view text, std::uint16_t attr);
  void Fill(int row, int column, int width, Cell cell);

  // One line per row: the glyph bytes, for readable test failures.
  std::string RowText(int row) const;

  friend bool operator==(const CellGrid&, const CellGrid&) = default;

 private:
  std::size_t Index(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column);
  }
  int rows_ = 0;
  int columns_ = 0;
  std::vector<Cell> cells_;
};

std::ostream& operator<<(std::ostream& out, const CellGrid& grid);

}  // namespace terminal
