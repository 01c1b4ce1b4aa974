/*
 * Turns the key rows into text, either as a two-column panel drawn over a grid or as plain lines
 * for the keys that leave. KeyHelpLines makes the padded lines first, because DrawKeyHelp sizes
 * and centres the panel from their count and the widest of them. The grid is changed in place, so
 * what it showed under the panel is lost.
 */
#include "forms/key_help.h"

#include <algorithm>

namespace forms {
namespace {

constexpr int kMarginRows = 1;
constexpr int kMarginColumns = 2;
constexpr std::string_view kColumnGap = "  ";

std::vector<std::string> KeyHelpLines(std::span<const KeyHelpRow> rows) {
  std::size_t keys_width = 0;
  for (const KeyHelpRow& row : rows) {
    keys_width = std::max(keys_width, row.keys.size());
  }
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const KeyHelpRow& row : rows) {
    std::string line(row.keys);
    // keys_width is the maximum over all rows, so this only pads and never cuts.
    line.resize(keys_width, ' ');
    line += kColumnGap;
    line += row.action;
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

void DrawKeyHelp(terminal::CellGrid& grid, std::span<const KeyHelpRow> rows,
                 std::uint16_t attr) {
  const std::vector<std::string> lines = KeyHelpLines(rows);
  std::size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  // Five lines make a panel 7 rows high, which on a 25-row grid starts at row (25 - 7) / 2 = 9.
  const int height = static_cast<int>(lines.size()) + 2 * kMarginRows;
  const int width = static_cast<int>(widest) + 2 * kMarginColumns;
  // A panel larger than the grid keeps its top left corner in view.
  const int top = std::max((grid.rows() - height) / 2, 0);
  const int left = std::max((grid.columns() - width) / 2, 0);
  for (int row = 0; row < height; ++row) {
    grid.Fill(top + row, left, width, terminal::Cell{' ', attr});
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    grid.Put(top + kMarginRows + static_cast<int>(i), left + kMarginColumns,
             lines[i], attr);
  }
}

std::vector<std::string> LeavingKeyLines(std::span<const KeyHelpRow> rows) {
  std::vector<std::string> lines;
  for (const KeyHelpRow& row : rows) {
    if (row.leaves) {
      lines.push_back(std::string(row.keys) + ": " + std::string(row.action));
    }
  }
  return lines;
}

}  // namespace forms
