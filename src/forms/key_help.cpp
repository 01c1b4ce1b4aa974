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

// Where the panel of these lines lies, centred in grid.
struct Panel {
  int top = 0;
  int left = 0;
  int height = 0;
  int width = 0;
};

Panel PanelOf(terminal::Size grid, const std::vector<std::string>& lines) {
  std::size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  Panel panel;
  panel.height = static_cast<int>(lines.size()) + 2 * kMarginRows;
  panel.width = static_cast<int>(widest) + 2 * kMarginColumns;
  // A panel larger than the grid keeps its top left corner in view.
  panel.top = std::max((grid.rows - panel.height) / 2, 0);
  panel.left = std::max((grid.columns - panel.width) / 2, 0);
  return panel;
}

}  // namespace

void DrawKeyHelp(terminal::CellGrid& grid, std::span<const KeyHelpRow> rows,
                 std::uint16_t attr) {
  const std::vector<std::string> lines = KeyHelpLines(rows);
  const Panel panel = PanelOf({grid.rows(), grid.columns()}, lines);
  for (int row = 0; row < panel.height; ++row) {
    grid.Fill(panel.top + row, panel.left, panel.width,
              terminal::Cell{' ', attr});
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    grid.Put(panel.top + kMarginRows + static_cast<int>(i),
             panel.left + kMarginColumns, lines[i], attr);
  }
}

KeyHelpStart KeyHelpFirstLine(terminal::Size grid,
                              std::span<const KeyHelpRow> rows) {
  const Panel panel = PanelOf(grid, KeyHelpLines(rows));
  return {std::clamp(panel.top + kMarginRows, 0, std::max(grid.rows - 1, 0)),
          std::clamp(panel.left + kMarginColumns, 0,
                     std::max(grid.columns - 1, 0))};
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
