// The screen that the tests' model of Form1 (form_layout.h) gives for what
// the form holds: each field's text, which field has the focus, how much of
// its text is selected and where the caret is. The frames and the form's
// drawing are compared with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "form_layout.h"
#include "terminal/renderer.h"

namespace form_layout {

// The example CALLBACK.CFG's values, as the file holds them.
inline constexpr std::string_view kExampleValues[kLayoutFieldCount] = {
    "John Smith", "813", "Y", "Y", "Y", "10", "99", "30", "20", "3", "30", "N"};

struct FormState {
  std::array<std::string, kLayoutFieldCount> texts;
  int focus = 0;
  std::size_t selected = 0;  // from the first character on
  std::size_t caret = 0;
};

// A field gets the focus: its whole text is selected, the caret after it.
inline void Enter(FormState& state, int focus) {
  state.focus = focus;
  state.selected = state.caret =
      state.texts[static_cast<std::size_t>(focus)].size();
}

// The example's values as loaded, cut or padded to the characters the file
// keeps, one field entered.
inline FormState Loaded(int focus) {
  FormState state;
  for (std::size_t i = 0; i < state.texts.size(); ++i) {
    const auto width = static_cast<std::size_t>(kLayoutFields[i].width);
    state.texts[i] = std::string(kExampleValues[i].substr(0, width));
    state.texts[i].resize(width, ' ');
  }
  Enter(state, focus);
  return state;
}

// A key typed over the selection.
inline void Type(FormState& state, char key) {
  std::string& text = state.texts[static_cast<std::size_t>(state.focus)];
  text.replace(0, state.selected, 1, key);
  state.selected = 0;
  state.caret = 1;
}

// The title and hint rows are bars across the screen.
inline std::uint16_t RowColours(int row) {
  return row == 0 || row == kLayoutRows - 1 ? kLayoutBar : kLayoutBackground;
}

// The form in the top-left corner of a terminal of rows x columns.
inline terminal::Screen FormScreen(const FormState& state,
                                   int rows = kLayoutRows,
                                   int columns = kLayoutColumns) {
  using terminal::Cell;
  terminal::Screen screen{terminal::CellGrid(rows, columns), {}};
  terminal::CellGrid& grid = screen.cells;
  for (int row = 0; row < kLayoutRows; ++row) {
    grid.Fill(row, 0, kLayoutColumns, Cell{' ', RowColours(row)});
  }
  for (const LayoutLabel& label : kLayoutLabels) {
    grid.Put(label.row, label.column, label.caption, RowColours(label.row));
  }
  for (std::size_t i = 0; i < std::size(kLayoutFields); ++i) {
    const LayoutField& field = kLayoutFields[i];
    const std::string& text = state.texts[i];
    grid.Fill(field.row, kLayoutFieldColumn, field.columns,
              Cell{' ', kLayoutField});
    grid.Put(field.row, kLayoutFieldColumn,
             std::string_view(text).substr(
                 0, static_cast<std::size_t>(field.columns)),
             kLayoutField);
    if (static_cast<int>(i) == state.focus) {
      grid.Put(field.row, kLayoutFieldColumn,
               std::string_view(text).substr(0, state.selected),
               kLayoutSelection);
    }
  }
  const LayoutField& focused =
      kLayoutFields[static_cast<std::size_t>(state.focus)];
  screen.cursor = {true, focused.row,
                   kLayoutFieldColumn + static_cast<int>(state.caret),
                   terminal::CursorShape::Underline};
  return screen;
}

}  // namespace form_layout
