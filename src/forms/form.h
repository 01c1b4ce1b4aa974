// The forms facility: one borderless form of labels and text boxes, its
// focus and tab order, its queued got-focus events, and its drawing.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/key_help.h"
#include "forms/text_box.h"
#include "terminal/cell_grid.h"
#include "terminal/key_event.h"
#include "terminal/renderer.h"

namespace forms {

enum class ControlKind : std::uint8_t { Form, Label, TextBox };
enum class Alignment : std::uint8_t { Left = 0, Right = 1, Centre = 2 };

// One row of a screen description. Index 0 is the form itself.
struct ControlSpec {
  std::string_view name;
  ControlKind kind;
  int top, left, height, width;
  std::uint8_t foreground, background;  // PC colours 0 to 15
  std::string_view caption;             // labels only
  Alignment alignment;
  int tab_index;  // -1 for the form
};

class Form;

// The event procedures a description binds. `control` is the control's
// index in the description. A procedure may end the run by throwing: the
// exception leaves the form's call as it came, and the form is not used
// again.
class FormEvents {
 public:
  virtual void Load(Form& form) = 0;
  virtual void GotFocus(Form& form, int control) = 0;
  virtual void KeyPress(Form& form, int control, std::int16_t& key_code) = 0;

 protected:
  ~FormEvents() = default;
};

class Form {
 public:
  // Creates the form and its controls in index order, then raises the load
  // event; nothing is drawn. Throws errors::ProgramError (7) when memory
  // runs out while the controls are created.
  Form(std::span<const ControlSpec> description, FormEvents& events);

  // Makes the form visible: the focus goes to the tab stop with the lowest
  // tab index, whose got-focus event is queued.
  void Show();
  bool visible() const { return visible_; }

  // A form is loaded from its creation until it is unloaded; the event
  // loop runs while it is. F10 is the facility's own way for the user to
  // unload a form: no event procedure sees it, and nothing is saved.
  void Unload() { loaded_ = false; }
  bool loaded() const { return loaded_; }

  // A read-only form moves its focus, carets and selections and copies as
  // any form does, and its key-press procedures still see every key; every
  // text box refuses with the beep what would change its text.
  void SetReadOnly(bool read_only);

  // The keys plain F1 lists, in a panel of attr's colours laid over the
  // form; with none given, F1 is a key for the field like any other.
  // While the panel shows, the next key or mouse press only closes it (a
  // paste meanwhile is the event loop's to drop). Pre: rows outlive the
  // form.
  void SetKeyHelp(std::span<const KeyHelpRow> rows, std::uint16_t attr);
  std::span<const KeyHelpRow> key_help() const { return key_help_; }
  bool help_shown() const { return help_shown_; }
  void CloseHelp() { help_shown_ = false; }

  // One key, one mouse report, one paste: each handled completely, then
  // the got-focus events it queued run before the call returns.
  void HandleKey(const terminal::KeyEvent& key);
  void HandleMouse(const terminal::MouseEvent& mouse);
  // Pasted text, already in code page 437 bytes with control bytes removed:
  // every character goes through the key-press procedure as if typed.
  void HandlePaste(std::string_view text);

  // Operations the event procedures use.
  const std::string& Text(int control) const;
  void SetText(int control, std::string text);
  void SetSelStart(int control, std::size_t start);
  void SetSelLength(int control, std::size_t length);
  void SetFocus(int control);
  int focus() const { return focus_; }
  const TextBox& Box(int control) const;

  // Keys refused by a field's editing since the last call: one beep each.
  int TakeBeeps();

  // The form's cells (its own size; the caller clips to the terminal).
  terminal::CellGrid Draw() const;
  terminal::Cursor CursorState() const;

 private:
  struct Control {
    const ControlSpec* spec;
    std::optional<TextBox> box;
  };

  void MoveFocusByTab(bool backward);
  void QueueGotFocus(int control);
  void RunQueuedEvents();
  void KeyToField(const terminal::KeyEvent& key);
  int ControlAt(int row, int column) const;
  TextBox& MutableBox(int control);

  FormEvents& events_;
  std::vector<Control> controls_;
  std::deque<int> queued_got_focus_;
  EditContext edit_;
  int focus_ = -1;
  bool visible_ = false;
  bool loaded_ = true;
  int beeps_ = 0;
  bool dragging_ = false;
  std::optional<std::pair<int, int>> pointer_;  // row, column; once seen
  std::span<const KeyHelpRow> key_help_;
  std::uint16_t key_help_attr_ = 0;
  bool help_shown_ = false;
};

}  // namespace forms
