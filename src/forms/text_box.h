// A single-line text box: its text, caret, selection and sideways scroll,
// and how it edits. Pure: key in, state out; the caller draws and beeps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "terminal/key_event.h"

namespace forms {

inline constexpr std::size_t kMaxTextLength = 32767;

// What every text box shares: one clipboard, one insert/overwrite mode.
struct EditContext {
  std::string clipboard;
  bool overwrite = false;
};

enum class EditResult { Done, Refused };  // Refused: the caller beeps

class TextBox {
 public:
  explicit TextBox(int width);

  int width() const { return width_; }
  const std::string& text() const { return text_; }
  std::size_t caret() const { return caret_; }
  // The lower end of the selection, or the caret when nothing is selected.
  std::size_t selection_start() const;
  std::size_t selection_length() const;
  // Index of the text's first character shown in the field's first column.
  std::size_t scroll() const { return scroll_; }

  // A read-only box still moves its caret and selection and copies, but
  // refuses every key that edits, and Insert, as it refuses any key it has
  // no use for. Only SetText changes its text.
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool read_only() const { return read_only_; }

  // Replaces the text; caret and selection go to 0, nothing selected.
  void SetText(std::string text);
  // The caret goes to start (or the end of the text), nothing selected.
  void SetSelStart(std::size_t start);
  // Selects from the selection start on, caret at the far end.
  void SetSelLength(std::size_t length);

  // Edits with one key as the field sees it: the key code after the
  // key-press procedure (kNoCode for keys without one) with the real key's
  // Shift and Ctrl state. Refused leaves text, caret and selection alone.
  EditResult Edit(const terminal::KeyEvent& key, EditContext& context);

  // Inserts text at the caret in place of the selection, as a paste does.
  // Refused, and nothing changes, if the result would pass the length limit
  // or the box is read only.
  EditResult Insert(std::string_view text);

  // A left press (drag = false) or a drag with the button held (drag =
  // true) at this column of the field, which may lie outside it while
  // dragging. Places the caret with no extra scroll columns.
  void Press(int column, bool drag);

 private:
  EditResult Type(char c, bool overwrite);
  // Refused only when memory runs out; nothing selected leaves it alone.
  EditResult Copy(std::string& clipboard) const;
  // stretch: the anchor stays, so the selection grows or shrinks.
  void MoveCaret(std::size_t to, bool stretch);

  // The extra columns j kept beside the caret when the keyboard scrolls.
  std::size_t ExtraColumns() const;
  // Scrolls so that the caret is inside the columns; extra columns j on
  // the side it left by, unless a mouse press placed it.
  void KeepCaretVisible(bool by_mouse);

  int width_;
  std::string text_;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;  // equals caret_ when nothing is selected
  std::size_t scroll_ = 0;
  bool read_only_ = false;
};

}  // namespace forms
