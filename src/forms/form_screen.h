// What the terminal shows of a form: the form at the top left, or, on a
// terminal too small for all of it, one line that says so.
#pragma once

#include <string>

#include "terminal/cell_grid.h"
#include "terminal/renderer.h"
#include "terminal/tty.h"

namespace forms {

// Whether the terminal holds the whole form.
bool FormFits(terminal::Size form, terminal::Size terminal_size);

// "The form needs 80x25; this terminal is 50x12." (columns by rows).
std::string SmallTerminalNotice(terminal::Size form,
                                terminal::Size terminal_size);

// The screen for a terminal of that size. Its cells are at most the
// form's, whatever the terminal's size; the notice is cut at the right
// edge, and the cursor hidden while it shows.
terminal::Screen FormScreen(const terminal::CellGrid& form_cells,
                            const terminal::Cursor& cursor,
                            terminal::Size terminal_size);

}  // namespace forms
