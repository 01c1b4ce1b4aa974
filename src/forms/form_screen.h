// What the terminal shows of a form: the form at the top left, or, on a
// terminal too small for all of it, a notice that says so.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "forms/key_help.h"
#include "terminal/cell_grid.h"
#include "terminal/renderer.h"
#include "terminal/tty.h"

namespace forms {

// Whether the terminal holds the whole form.
bool FormFits(terminal::Size form, terminal::Size terminal_size);

// The notice's lines before they are wrapped: "The form needs 80x25; this
// terminal is 50x12." (columns by rows), then one line for each of the
// form's keys that leave, which still work meanwhile.
std::vector<std::string> SmallTerminalNotice(
    terminal::Size form, terminal::Size terminal_size,
    std::span<const KeyHelpRow> key_help);

// The screen for a terminal of that size. Its cells are at most the
// form's, whatever the terminal's size; the notice is wrapped at spaces to
// the terminal's width (a word wider than that is broken) and cut at its
// last row, and the cursor at the start of its first line while it shows.
terminal::Screen FormScreen(const terminal::CellGrid& form_cells,
                            const terminal::Cursor& cursor,
                            terminal::Size terminal_size,
                            std::span<const KeyHelpRow> key_help);

}  // namespace forms
