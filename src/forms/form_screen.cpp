#include "forms/form_screen.h"

#include <algorithm>

namespace forms {

bool FormFits(terminal::Size form, terminal::Size terminal_size) {
  return terminal_size.rows >= form.rows &&
         terminal_size.columns >= form.columns;
}

std::string SmallTerminalNotice(terminal::Size form,
                                terminal::Size terminal_size) {
  const auto size = [](terminal::Size each) {
    return std::to_string(each.columns) + "x" + std::to_string(each.rows);
  };
  return "The form needs " + size(form) + "; this terminal is " +
         size(terminal_size) + ".";
}

terminal::Screen FormScreen(const terminal::CellGrid& form_cells,
                            const terminal::Cursor& cursor,
                            terminal::Size terminal_size) {
  const terminal::Size form{form_cells.rows(), form_cells.columns()};
  terminal::Screen screen;
  screen.rows = terminal_size.rows;
  screen.columns = terminal_size.columns;
  if (FormFits(form, terminal_size)) {
    screen.cells = form_cells;
    screen.cursor = cursor;
    return screen;
  }
  const std::string notice = SmallTerminalNotice(form, terminal_size);
  const int width =
      std::min(static_cast<int>(notice.size()), terminal_size.columns);
  screen.cells = terminal::CellGrid(terminal_size.rows > 0 ? 1 : 0, width);
  screen.cells.Put(0, 0, notice, terminal::kDefaultColours);
  screen.cursor.visible = false;
  return screen;
}

}  // namespace forms
