#include "forms/form_screen.h"

#include <algorithm>
#include <string_view>

namespace forms {
namespace {

// line broken into pieces of at most width characters, at the last space
// that fits; a word longer than width is broken where it reaches it. The
// spaces at a break are dropped.
void Wrap(std::string_view line, std::size_t width,
          std::vector<std::string>& out) {
  while (!line.empty()) {
    if (line.size() <= width) {
      out.emplace_back(line);
      return;
    }
    // The search starts at index width, one past the last character that fits, so a word that
    // exactly fills the row stays whole: "hello world" at width 5 gives "hello".
    std::size_t end = line.rfind(' ', width);
    std::size_t next = end;
    // A break at index 0 would yield an empty row, so a leading space counts as no break.
    if (end == std::string_view::npos || end == 0) {
      end = next = width;
    }
    out.emplace_back(line.substr(0, end));
    line.remove_prefix(next);
    // With only spaces left the search gives npos; the minimum turns that into the whole rest,
    // which ends the loop.
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
  }
}

}  // namespace

bool FormFits(terminal::Size form, terminal::Size terminal_size) {
  return terminal_size.rows >= form.rows &&
         terminal_size.columns >= form.columns;
}

std::vector<std::string> SmallTerminalNotice(
    terminal::Size form, terminal::Size terminal_size,
    std::span<const KeyHelpRow> key_help) {
  const auto size = [](terminal::Size each) {
    return std::to_string(each.columns) + "x" + std::to_string(each.rows);
  };
  std::vector<std::string> lines = LeavingKeyLines(key_help);
  lines.insert(lines.begin(), "The form needs " + size(form) +
                                  "; this terminal is " + size(terminal_size) +
                                  ".");
  return lines;
}

terminal::Screen FormScreen(const terminal::CellGrid& form_cells,
                            const terminal::Cursor& cursor,
                            terminal::Size terminal_size,
                            std::span<const KeyHelpRow> key_help) {
  const terminal::Size form{form_cells.rows(), form_cells.columns()};
  terminal::Screen screen;
  screen.rows = terminal_size.rows;
  screen.columns = terminal_size.columns;
  if (FormFits(form, terminal_size)) {
    screen.cells = form_cells;
    screen.cursor = cursor;
    return screen;
  }
  std::vector<std::string> rows;
  if (terminal_size.columns > 0) {
    for (const std::string& line :
         SmallTerminalNotice(form, terminal_size, key_help)) {
      Wrap(line, static_cast<std::size_t>(terminal_size.columns), rows);
    }
  }
  rows.resize(std::min(
      rows.size(), static_cast<std::size_t>(std::max(terminal_size.rows, 0))));
  std::size_t width = 0;
  for (const std::string& row : rows) width = std::max(width, row.size());
  screen.cells = terminal::CellGrid(static_cast<int>(rows.size()),
                                    static_cast<int>(width));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    screen.cells.Put(static_cast<int>(i), 0, rows[i],
                     terminal::kDefaultColours);
  }
  // On the notice's first line, where a screen reader, which follows the
  // cursor, begins reading.
  screen.cursor = {!rows.empty(), 0, 0, cursor.shape};
  return screen;
}

}  // namespace forms
