/*
 * Turns one table of keys into two help lists as it compiles, one for editing and one for the
 * read-only view. CountOf finds how many rows have a text for a mode, RowsOf copies just those
 * into an array of that size, and Form1KeyHelp returns a span over the array asked for. A key with
 * an empty text for a mode is left out of that list, so a change to the table is enough to change
 * the help.
 */
#include "editor/form1_key_help.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace editor {
namespace {

struct KeyRow {
  std::string_view keys;
  std::string_view on_the_form;  // what they do there; empty: not listed
  std::string_view in_view;      // the same, read only
  // The default lets a row leave this out; only Escape and F10 set it.
  bool leaves = false;
};

// Each key once, with what it does on the form and in view; true at the
// end marks the keys that leave.
// clang-format off
constexpr KeyRow kKeys[] = {
// keys                     on the form                                     in view
  {"Escape",                "save all twelve values and leave",             "leave; nothing is written", true},
  {"F10",                   "leave at once without saving",                 "leave; nothing is written", true},
  {"a character",           "typed in, if the field's kind takes it",       ""},
  {"Enter, Tab",            "next field; Shift+Tab: the field before",      "next field; Shift+Tab: the field before"},
  {"Left, Right, Up, Down", "move the caret; Ctrl: by word; Shift: select", "move the caret; Ctrl: by word; Shift: select"},
  {"Home, End",             "to the start or the end; Shift: select",       "to the start or the end; Shift: select"},
  {"Backspace, Delete",     "delete the selection or one character",        ""},
  {"Ctrl+Delete",           "delete to the end of the field",               ""},
  {"Insert",                "insert or overwrite",                          ""},
  {"Ctrl+C, Ctrl+Insert",   "copy the selection",                           "copy the selection"},
  {"Ctrl+X, Shift+Delete",  "cut the selection",                            ""},
  {"Ctrl+V, Shift+Insert",  "paste at the caret",                           ""},
  {"keys that edit",        "",                                             "refused with a beep: the form is read only"},
  {"left mouse button",     "a press moves to a field, a drag selects",     "a press moves to a field, a drag selects"},
  {"F1",                    "this help; any key closes it",                 "this help; any key closes it"},
};
// clang-format on

template <bool kView>
constexpr std::string_view ActionOf(const KeyRow& row) {
  return kView ? row.in_view : row.on_the_form;
}

// The mode is a template parameter because the count becomes an array size in RowsOf and must be a
// constant. The table gives 14 rows for the form and 9 for the view.
template <bool kView>
constexpr std::size_t CountOf() {
  std::size_t count = 0;
  for (const KeyRow& row : kKeys) count += ActionOf<kView>(row).empty() ? 0 : 1;
  return count;
}

template <bool kView>
constexpr std::array<forms::KeyHelpRow, CountOf<kView>()> RowsOf() {
  std::array<forms::KeyHelpRow, CountOf<kView>()> rows{};
  std::size_t at = 0;
  for (const KeyRow& row : kKeys) {
    // The same test as in CountOf. If the two differed, the index could run past the end of the
    // array or blank rows would be left at its tail.
    if (!ActionOf<kView>(row).empty()) {
      rows[at++] = {row.keys, ActionOf<kView>(row), row.leaves};
    }
  }
  return rows;
}

// Both arrays last for the whole run, so the spans handed out below stay valid however long the
// form keeps them.
constexpr auto kFormRows = RowsOf<false>();
constexpr auto kViewRows = RowsOf<true>();

}  // namespace

std::span<const forms::KeyHelpRow> Form1KeyHelp(bool view) {
  if (view) return kViewRows;
  return kFormRows;
}

}  // namespace editor
