#include "forms/form.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "errors/program_error.h"

namespace forms {
namespace {

std::uint16_t Attribute(std::uint8_t foreground, std::uint8_t background) {
  return static_cast<std::uint16_t>(background * 16 + foreground);
}

// The selected characters of the focused field show the field's colours
// swapped.
std::uint16_t Swapped(std::uint16_t attr) {
  return static_cast<std::uint16_t>(((attr & 0x0F) << 4) | (attr >> 4));
}

// The key a code stands for when a key-press procedure hands back another
// code than the key's own: the field then edits as if that key was typed.
terminal::Key KeyForCode(int code) {
  switch (code) {
    case 8:
      return terminal::Key::Backspace;
    case 127:
      return terminal::Key::Delete;
    default:
      return terminal::Key::Character;
  }
}

// Plain F10 and F1: with a modifier each is another key, which the field
// gets.
constexpr terminal::KeyEvent kUnloadKey{terminal::Key::Function,
                                        terminal::kNoCode, 0, 10};
constexpr terminal::KeyEvent kHelpKey{terminal::Key::Function,
                                      terminal::kNoCode, 0, 1};

bool IsTabStop(const ControlSpec& spec) {
  return spec.kind == ControlKind::TextBox;
}

}  // namespace

Form::Form(std::span<const ControlSpec> description, FormEvents& events)
    : events_(events) {
  try {
    controls_.reserve(description.size());
    for (const ControlSpec& spec : description) {
      Control control{&spec, std::nullopt};
      if (spec.kind == ControlKind::TextBox) control.box.emplace(spec.width);
      controls_.push_back(std::move(control));
    }
  } catch (const std::bad_alloc&) {
    controls_.clear();
    throw errors::ProgramError{errors::kOutOfMemory, errors::Place::FormCreate,
                               0, errors::Cause::System, ENOMEM};
  }
  events_.Load(*this);
}

void Form::Show() {
  visible_ = true;
  int first = -1;
  for (int i = 0; i < static_cast<int>(controls_.size()); ++i) {
    const ControlSpec& spec = *controls_[static_cast<std::size_t>(i)].spec;
    if (!IsTabStop(spec)) continue;
    if (first < 0 ||
        spec.tab_index <
            controls_[static_cast<std::size_t>(first)].spec->tab_index) {
      first = i;
    }
  }
  if (first >= 0) SetFocus(first);
  RunQueuedEvents();
}

void Form::SetReadOnly(bool read_only) {
  for (Control& control : controls_) {
    if (control.box) control.box->SetReadOnly(read_only);
  }
}

void Form::SetKeyHelp(std::span<const KeyHelpRow> rows, std::uint16_t attr) {
  key_help_ = rows;
  key_help_attr_ = attr;
}

void Form::HandleKey(const terminal::KeyEvent& key) {
  constexpr terminal::Modifiers kCtrlOrAlt = terminal::kCtrl | terminal::kAlt;
  // The key that closes the help does nothing else: Escape read while the
  // panel hid the form must not save what the user could not see.
  if (help_shown_) {
    help_shown_ = false;
    return;
  }
  if (key == kHelpKey && !key_help_.empty()) {
    help_shown_ = true;
    return;
  }
  if (key == kUnloadKey) {
    Unload();
    return;
  }
  if (key.key == terminal::Key::Tab && (key.mods & kCtrlOrAlt) == 0) {
    MoveFocusByTab((key.mods & terminal::kShift) != 0);
  } else {
    KeyToField(key);
  }
  RunQueuedEvents();
}

void Form::HandlePaste(std::string_view text) {
  const int beeps_before = beeps_;
  for (const char byte : text) {
    terminal::KeyEvent key;
    key.key = terminal::Key::Character;
    key.code = static_cast<unsigned char>(byte);
    KeyToField(key);
    RunQueuedEvents();
  }
  // A paste is one act of the user: it is refused with one beep at most.
  beeps_ = std::min(beeps_, beeps_before + 1);
}

void Form::HandleMouse(const terminal::MouseEvent& mouse) {
  using Action = terminal::MouseEvent::Action;
  pointer_ = std::pair{mouse.row, mouse.column};
  // A press closes the help as a key does; the pointer moves over it, and
  // a wheel, a drag or a release changes nothing under it.
  if (help_shown_) {
    if (mouse.action == Action::Press) help_shown_ = false;
    dragging_ = false;
    return;
  }
  if (mouse.action == Action::Release) {
    dragging_ = false;
    return;
  }
  if (mouse.button != 0 || focus_ < 0) return;
  if (mouse.action == Action::Motion) {
    if (!dragging_) return;
    const ControlSpec& spec = *controls_[static_cast<std::size_t>(focus_)].spec;
    MutableBox(focus_).Press(mouse.column - spec.left, /*drag=*/true);
    return;
  }
  if (mouse.action != Action::Press) return;
  const int control = ControlAt(mouse.row, mouse.column);
  dragging_ = false;
  if (control < 0 ||
      !IsTabStop(*controls_[static_cast<std::size_t>(control)].spec)) {
    return;
  }
  const ControlSpec& spec = *controls_[static_cast<std::size_t>(control)].spec;
  // Dragging selects only in the field that already had the focus; a
  // press that moves the focus hands the field to its got-focus procedure.
  dragging_ = control == focus_;
  SetFocus(control);
  MutableBox(control).Press(mouse.column - spec.left, /*drag=*/false);
  RunQueuedEvents();
}

void Form::KeyToField(const terminal::KeyEvent& key) {
  if (focus_ < 0) return;
  // The key belongs to the field that had the focus when it arrived, even
  // if its procedure moves the focus on.
  const int field = focus_;
  terminal::KeyEvent edit = key;
  if (key.code != terminal::kNoCode) {
    std::int16_t code = static_cast<std::int16_t>(key.code);
    events_.KeyPress(*this, field, code);
    // A character the code page lacks has a code with no low byte to cut
    // to: kept by the procedure, it reaches the editing as it is, which
    // refuses it with the beep; discarded, it goes silently like any code.
    if (code != terminal::kUntypeable) {
      const int low_byte = code & 0x00FF;
      if (low_byte == 0) return;
      if (low_byte != key.code) {
        edit.key = KeyForCode(low_byte);
        edit.code = low_byte;
      }
    }
  }
  if (MutableBox(field).Edit(edit, edit_) == EditResult::Refused) ++beeps_;
}

void Form::MoveFocusByTab(bool backward) {
  std::vector<int> order;
  for (int i = 0; i < static_cast<int>(controls_.size()); ++i) {
    if (IsTabStop(*controls_[static_cast<std::size_t>(i)].spec)) {
      order.push_back(i);
    }
  }
  if (order.empty()) return;
  std::sort(order.begin(), order.end(), [this](int a, int b) {
    return controls_[static_cast<std::size_t>(a)].spec->tab_index <
           controls_[static_cast<std::size_t>(b)].spec->tab_index;
  });
  const auto at = std::find(order.begin(), order.end(), focus_);
  const int count = static_cast<int>(order.size());
  const int position =
      at == order.end() ? -1 : static_cast<int>(at - order.begin());
  const int next = backward ? (position <= 0 ? count - 1 : position - 1)
                            : (position + 1) % count;
  SetFocus(order[static_cast<std::size_t>(next)]);
}

void Form::QueueGotFocus(int control) { queued_got_focus_.push_back(control); }

void Form::RunQueuedEvents() {
  while (!queued_got_focus_.empty()) {
    const int control = queued_got_focus_.front();
    queued_got_focus_.pop_front();
    events_.GotFocus(*this, control);
  }
}

int Form::ControlAt(int row, int column) const {
  for (int i = 1; i < static_cast<int>(controls_.size()); ++i) {
    const ControlSpec& spec = *controls_[static_cast<std::size_t>(i)].spec;
    if (row >= spec.top && row < spec.top + spec.height &&
        column >= spec.left && column < spec.left + spec.width) {
      return i;
    }
  }
  return -1;
}

TextBox& Form::MutableBox(int control) {
  return *controls_.at(static_cast<std::size_t>(control)).box;
}

const TextBox& Form::Box(int control) const {
  return *controls_.at(static_cast<std::size_t>(control)).box;
}

const std::string& Form::Text(int control) const { return Box(control).text(); }

void Form::SetText(int control, std::string text) {
  MutableBox(control).SetText(std::move(text));
}

void Form::SetSelStart(int control, std::size_t start) {
  MutableBox(control).SetSelStart(start);
}

void Form::SetSelLength(int control, std::size_t length) {
  MutableBox(control).SetSelLength(length);
}

void Form::SetFocus(int control) {
  if (control == focus_) return;
  focus_ = control;
  QueueGotFocus(control);
}

int Form::TakeBeeps() { return std::exchange(beeps_, 0); }

terminal::CellGrid Form::Draw() const {
  const ControlSpec& form = *controls_.front().spec;
  terminal::CellGrid grid(
      form.height, form.width,
      terminal::Cell{' ', Attribute(form.foreground, form.background)});
  for (int i = 1; i < static_cast<int>(controls_.size()); ++i) {
    const Control& control = controls_[static_cast<std::size_t>(i)];
    const ControlSpec& spec = *control.spec;
    const std::uint16_t attr = Attribute(spec.foreground, spec.background);
    for (int row = spec.top; row < spec.top + spec.height; ++row) {
      grid.Fill(row, spec.left, spec.width, terminal::Cell{' ', attr});
    }
    if (spec.kind == ControlKind::Label) {
      const int length = static_cast<int>(spec.caption.size());
      int offset = 0;
      if (length < spec.width) {
        if (spec.alignment == Alignment::Right) offset = spec.width - length;
        if (spec.alignment == Alignment::Centre) {
          offset = (spec.width - length) / 2;
        }
      }
      grid.Put(
          spec.top, spec.left + offset,
          spec.caption.substr(0, static_cast<std::size_t>(spec.width - offset)),
          attr);
      continue;
    }
    const TextBox& box = *control.box;
    const std::string& text = box.text();
    const bool focused = i == focus_;
    const std::size_t selection_start = box.selection_start();
    const std::size_t selection_end = selection_start + box.selection_length();
    for (int column = 0; column < spec.width; ++column) {
      const std::size_t index = box.scroll() + static_cast<std::size_t>(column);
      if (index >= text.size()) break;
      const bool selected =
          focused && index >= selection_start && index < selection_end;
      grid.at(spec.top, spec.left + column) =
          terminal::Cell{static_cast<std::uint8_t>(text[index]),
                         selected ? Swapped(attr) : attr};
    }
  }
  if (help_shown_) DrawKeyHelp(grid, key_help_, key_help_attr_);
  if (pointer_ && pointer_->first >= 0 && pointer_->first < grid.rows() &&
      pointer_->second >= 0 && pointer_->second < grid.columns()) {
    terminal::Cell& cell = grid.at(pointer_->first, pointer_->second);
    cell.attr = static_cast<std::uint16_t>((cell.attr & 0x77) ^ 0x77);
  }
  return grid;
}

terminal::Cursor Form::CursorState() const {
  terminal::Cursor cursor;
  if (!visible_ || focus_ < 0) {
    cursor.visible = false;
    return cursor;
  }
  cursor.shape = edit_.overwrite ? terminal::CursorShape::Block
                                 : terminal::CursorShape::Underline;
  // The panel covers the fields: the cursor stands on its first line, where
  // a screen reader, which follows the cursor, begins reading.
  if (help_shown_) {
    const ControlSpec& form = *controls_.front().spec;
    const KeyHelpStart start =
        KeyHelpFirstLine({form.height, form.width}, key_help_);
    cursor.row = start.row;
    cursor.column = start.column;
    return cursor;
  }
  const ControlSpec& spec = *controls_[static_cast<std::size_t>(focus_)].spec;
  const TextBox& box = Box(focus_);
  cursor.row = spec.top;
  cursor.column = spec.left + static_cast<int>(box.caret() - box.scroll());
  return cursor;
}

}  // namespace forms
