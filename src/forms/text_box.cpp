#include "forms/text_box.h"

#include <algorithm>
#include <new>

namespace forms {

namespace {

using terminal::Key;
using terminal::KeyEvent;
using terminal::kNoCode;

// What one key asks of the text box, before the text is looked at.
enum class Action {
  Nothing,
  Refuse,
  Type,            // the key's code as a character
  DeleteBackward,  // the selection, or else the character before the caret
  DeleteForward,   // the selection, or else the character after the caret
  DeleteToEnd,     // the selection, or else from the caret to the end
  Copy,
  Cut,
  Paste,
  ToggleOverwrite,
  CharLeft,
  CharRight,
  WordLeft,
  WordRight,
  Home,
  End,
};

// The codes below 32 that edit; every other one is refused.
constexpr struct {
  int code;
  Action action;
} kControlCodes[] = {
    {3, Action::Copy},             // Ctrl+C
    {8, Action::DeleteBackward},   // Backspace, Ctrl+H
    {9, Action::Nothing},          // Ctrl+I
    {22, Action::Paste},           // Ctrl+V
    {24, Action::Cut},             // Ctrl+X
    {127, Action::DeleteForward},  // Delete; Shift and Ctrl change it below
};

// Keys without a code. A one-line field has no rows, so Up and Down walk
// the text like Left and Right; Page Up and Page Down have nowhere to go.
constexpr struct {
  Key key;
  Action plain;
  Action with_ctrl;
} kCaretKeys[] = {
    {Key::Left, Action::CharLeft, Action::WordLeft},
    {Key::Up, Action::CharLeft, Action::WordLeft},
    {Key::Right, Action::CharRight, Action::WordRight},
    {Key::Down, Action::CharRight, Action::WordRight},
    {Key::Home, Action::Home, Action::Home},
    {Key::End, Action::End, Action::End},
    {Key::PageUp, Action::Nothing, Action::Nothing},
    {Key::PageDown, Action::Nothing, Action::Nothing},
};

// What a read-only box still does: nothing in it changes but the caret,
// the selection and the clipboard.
constexpr Action kReadOnlyActions[] = {
    Action::Nothing,  Action::Copy,      Action::CharLeft, Action::CharRight,
    Action::WordLeft, Action::WordRight, Action::Home,     Action::End,
};

Action DeleteKeyAction(bool shift, bool ctrl) {
  if (shift) return Action::Cut;
  return ctrl ? Action::DeleteToEnd : Action::DeleteForward;
}

Action InsertKeyAction(bool shift, bool ctrl) {
  if (ctrl) return Action::Copy;
  return shift ? Action::Paste : Action::ToggleOverwrite;
}

Action ActionFor(const KeyEvent& key) {
  const bool shift = (key.mods & terminal::kShift) != 0;
  const bool ctrl = (key.mods & terminal::kCtrl) != 0;
  if ((key.mods & terminal::kAlt) != 0) return Action::Nothing;
  // Ctrl+Backspace arrives as 127 but is no Delete.
  if (key.key == Key::Backspace && ctrl) return Action::Nothing;
  if (key.code == kNoCode) {
    if (key.key == Key::Insert) return InsertKeyAction(shift, ctrl);
    if (key.key == Key::Delete) return DeleteKeyAction(shift, ctrl);
    if (key.key == Key::Backspace) return Action::DeleteBackward;
    for (const auto& caret_key : kCaretKeys) {
      if (caret_key.key == key.key) {
        return ctrl ? caret_key.with_ctrl : caret_key.plain;
      }
    }
    return Action::Nothing;  // Tab, function keys, keys we give no meaning
  }
  if (key.code == 127) return DeleteKeyAction(shift, ctrl);
  if (key.code >= 32 && key.code <= 255) return Action::Type;
  for (const auto& control : kControlCodes) {
    if (control.code == key.code) return control.action;
  }
  return Action::Refuse;
}

// Words are runs of anything but spaces.
bool IsSpace(char c) { return c == ' '; }

// The start of the next word, or the end of the text.
std::size_t NextWordStart(const std::string& text, std::size_t from) {
  std::size_t at = from;
  while (at < text.size() && !IsSpace(text[at])) ++at;
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

// The start of the word the caret is in or just after, else of the one
// before.
std::size_t WordStartBefore(const std::string& text, std::size_t from) {
  std::size_t at = from;
  while (at > 0 && IsSpace(text[at - 1])) --at;
  while (at > 0 && !IsSpace(text[at - 1])) --at;
  return at;
}

}  // namespace

TextBox::TextBox(int width) : width_(std::max(width, 1)) {}

std::size_t TextBox::selection_start() const {
  return std::min(caret_, anchor_);
}

std::size_t TextBox::selection_length() const {
  return std::max(caret_, anchor_) - selection_start();
}

void TextBox::SetText(std::string text) {
  text_ = std::move(text);
  caret_ = anchor_ = scroll_ = 0;
}

void TextBox::SetSelStart(std::size_t start) {
  caret_ = anchor_ = std::min(start, text_.size());
  KeepCaretVisible(/*by_mouse=*/false);
}

void TextBox::SetSelLength(std::size_t length) {
  const std::size_t start = selection_start();
  anchor_ = start;
  caret_ = length >= text_.size() - start ? text_.size() : start + length;
  KeepCaretVisible(/*by_mouse=*/false);
}

EditResult TextBox::Edit(const terminal::KeyEvent& key, EditContext& context) {
  const bool shift = (key.mods & terminal::kShift) != 0;
  const Action action = ActionFor(key);
  // Insert's switch to overwrite is refused too: it would only ready the
  // box for typing that it refuses.
  if (read_only_ &&
      std::find(std::begin(kReadOnlyActions), std::end(kReadOnlyActions),
                action) == std::end(kReadOnlyActions)) {
    return EditResult::Refused;
  }
  switch (action) {
    case Action::Nothing:
      return EditResult::Done;
    case Action::Refuse:
      return EditResult::Refused;
    case Action::Type:
      return Type(static_cast<char>(key.code), context.overwrite);
    case Action::DeleteBackward:
      if (caret_ == anchor_ && caret_ > 0) anchor_ = caret_ - 1;
      return Insert({});
    case Action::DeleteForward:
      if (caret_ == anchor_ && caret_ < text_.size()) anchor_ = caret_ + 1;
      return Insert({});
    case Action::DeleteToEnd:
      if (caret_ == anchor_) anchor_ = text_.size();
      return Insert({});
    case Action::Copy:
      return Copy(context.clipboard);
    case Action::Cut:
      if (Copy(context.clipboard) == EditResult::Refused) {
        return EditResult::Refused;
      }
      return Insert({});
    case Action::Paste:
      // An empty clipboard has never held anything: there is nothing to put
      // in place of the selection, so it stays.
      if (context.clipboard.empty()) return EditResult::Done;
      return Insert(context.clipboard);
    case Action::ToggleOverwrite:
      context.overwrite = !context.overwrite;
      return EditResult::Done;
    case Action::CharLeft:
      // Without Shift a selection collapses to the end the arrow points at.
      if (!shift && caret_ != anchor_) {
        MoveCaret(selection_start(), false);
      } else {
        MoveCaret(caret_ > 0 ? caret_ - 1 : 0, shift);
      }
      return EditResult::Done;
    case Action::CharRight:
      if (!shift && caret_ != anchor_) {
        MoveCaret(selection_start() + selection_length(), false);
      } else {
        MoveCaret(std::min(caret_ + 1, text_.size()), shift);
      }
      return EditResult::Done;
    case Action::WordLeft:
      MoveCaret(WordStartBefore(text_, caret_), shift);
      return EditResult::Done;
    case Action::WordRight:
      MoveCaret(NextWordStart(text_, caret_), shift);
      return EditResult::Done;
    case Action::Home:
      MoveCaret(0, shift);
      return EditResult::Done;
    case Action::End:
      MoveCaret(text_.size(), shift);
      return EditResult::Done;
  }
  return EditResult::Done;
}

EditResult TextBox::Insert(std::string_view text) {
  if (read_only_) return EditResult::Refused;
  const std::size_t start = selection_start();
  const std::size_t old_size = text_.size();
  const std::size_t new_size = old_size - selection_length() + text.size();
  if (new_size > old_size && new_size > kMaxTextLength) {
    return EditResult::Refused;
  }
  try {
    // replace() leaves the string as it was when it throws.
    text_.replace(start, selection_length(), text);
  } catch (const std::bad_alloc&) {
    return EditResult::Refused;
  }
  caret_ = anchor_ = start + text.size();
  // Only a caret that would leave the field's columns scrolls it: a
  // deletion that keeps the caret in view leaves the text where it is.
  KeepCaretVisible(/*by_mouse=*/false);
  return EditResult::Done;
}

void TextBox::Press(int column, bool drag) {
  const auto target = static_cast<long long>(scroll_) + column;
  caret_ = static_cast<std::size_t>(
      std::clamp(target, 0LL, static_cast<long long>(text_.size())));
  if (!drag) anchor_ = caret_;
  KeepCaretVisible(/*by_mouse=*/true);
}

EditResult TextBox::Type(char c, bool overwrite) {
  if (overwrite && caret_ == anchor_ && caret_ < text_.size()) {
    text_[caret_] = c;
    caret_ = anchor_ = caret_ + 1;
    KeepCaretVisible(/*by_mouse=*/false);
    return EditResult::Done;
  }
  return Insert(std::string_view(&c, 1));
}

EditResult TextBox::Copy(std::string& clipboard) const {
  if (caret_ == anchor_) return EditResult::Done;
  try {
    clipboard.assign(text_, selection_start(), selection_length());
  } catch (const std::bad_alloc&) {
    return EditResult::Refused;
  }
  return EditResult::Done;
}

void TextBox::MoveCaret(std::size_t to, bool stretch) {
  caret_ = to;
  if (!stretch) anchor_ = caret_;
  KeepCaretVisible(/*by_mouse=*/false);
}

std::size_t TextBox::ExtraColumns() const {
  if (width_ <= 4) return 0;
  return static_cast<std::size_t>(std::min((width_ - 1) / 2, 8));
}

void TextBox::KeepCaretVisible(bool by_mouse) {
  const std::size_t extra = by_mouse ? 0 : ExtraColumns();
  const auto last_column = static_cast<std::size_t>(width_ - 1);
  if (caret_ < scroll_) {
    scroll_ = caret_ > extra ? caret_ - extra : 0;
  } else if (caret_ - scroll_ > last_column) {
    // Into the last column, then the extra columns further in.
    scroll_ = caret_ + extra - last_column;
  }
}

}  // namespace forms
