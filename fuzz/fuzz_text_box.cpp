// Any bytes as a script of what the form does to one field: keys, pastes,
// mouse presses and the procedures' selection calls. After every step the
// field's state must hold together, the caret must be on screen, and where
// an edit has one right outcome, it must be that one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "forms/text_box.h"
#include "fuzz_support.h"
#include "terminal/key_event.h"

namespace {

using forms::EditContext;
using forms::EditResult;
using forms::kMaxTextLength;
using forms::TextBox;
using terminal::Key;
using terminal::KeyEvent;
using terminal::kNoCode;

// The widths on the form, and the narrowest box there can be.
constexpr int kWidths[] = {4, 5, 37, 1, 80};

// Keys without a character as the decoder hands them on: the code each
// carries when no Alt is held.
constexpr struct {
  Key key;
  int code;
  int code_with_ctrl;
} kNamedKeys[] = {
    {Key::Backspace, 8, 127},
    {Key::Delete, 127, 127},
    {Key::Insert, kNoCode, kNoCode},
    {Key::Left, kNoCode, kNoCode},
    {Key::Right, kNoCode, kNoCode},
    {Key::Up, kNoCode, kNoCode},
    {Key::Down, kNoCode, kNoCode},
    {Key::Home, kNoCode, kNoCode},
    {Key::End, kNoCode, kNoCode},
    {Key::PageUp, kNoCode, kNoCode},
    {Key::PageDown, kNoCode, kNoCode},
    {Key::Tab, kNoCode, kNoCode},
    {Key::Enter, 13, 10},
    {Key::Function, kNoCode, kNoCode},
    {Key::Other, kNoCode, kNoCode},
};

// Long pastes: past the limit whatever the text, at it, and the lengths
// that fill the text exactly and by one more.
enum class LongLength { Huge, Limit, Fill, FillAndOne, Hundred };
constexpr LongLength kLongLengths[] = {LongLength::Huge, LongLength::Limit,
                                       LongLength::Fill, LongLength::FillAndOne,
                                       LongLength::Hundred};
constexpr std::size_t kHugeLength = 40000;

// What the script reads its operations from.
class Script {
 public:
  explicit Script(std::string_view bytes) : bytes_(bytes) {}
  bool Done() const { return at_ >= bytes_.size(); }
  std::uint8_t Next() {
    return Done() ? 0 : static_cast<std::uint8_t>(bytes_[at_++]);
  }
  std::string_view Take(std::size_t length) {
    const std::string_view taken =
        bytes_.substr(std::min(at_, bytes_.size()), length);
    at_ += taken.size();
    return taken;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

struct State {
  std::string text;
  std::size_t caret = 0;
  std::size_t anchor = 0;
  std::size_t scroll = 0;
  std::string clipboard;
  bool overwrite = false;

  std::size_t SelectionStart() const { return std::min(caret, anchor); }
  std::size_t SelectionEnd() const { return std::max(caret, anchor); }
  bool Selected() const { return caret != anchor; }
};

State Observe(const TextBox& box, const EditContext& context) {
  State state;
  state.text = box.text();
  state.caret = box.caret();
  // The caret is one end of the selection; the anchor is the other.
  const std::size_t start = box.selection_start();
  state.anchor = box.caret() == start ? start + box.selection_length() : start;
  state.scroll = box.scroll();
  state.clipboard = context.clipboard;
  state.overwrite = context.overwrite;
  return state;
}

std::string Describe(const State& state) {
  std::ostringstream out;
  out << "text " << fuzz::Escaped(state.text) << " caret " << state.caret
      << " anchor " << state.anchor << " scroll " << state.scroll
      << " clipboard " << fuzz::Escaped(state.clipboard)
      << (state.overwrite ? " overwrite" : " insert");
  return out.str();
}

// The one right outcome of an operation, where there is one. Parts left
// empty are the text box's own choice.
struct Expected {
  std::optional<EditResult> result;
  std::optional<std::string> text;
  std::optional<std::size_t> caret;
  std::optional<std::size_t> anchor;
  std::optional<std::string> clipboard;
  std::optional<bool> overwrite;
  bool by_mouse = false;       // a press places the caret
  bool scrolled_home = false;  // a new text shows from its start
};

Expected Unchanged(const State& before) {
  return {EditResult::Done, before.text,      before.caret,
          before.anchor,    before.clipboard, before.overwrite};
}

// The selection, or nothing, replaced by inserted; refused beyond the limit.
Expected Replaced(const State& before, std::string_view inserted) {
  std::string text = before.text;
  text.replace(before.SelectionStart(),
               before.SelectionEnd() - before.SelectionStart(), inserted);
  if (text.size() > kMaxTextLength) {
    Expected refused = Unchanged(before);
    refused.result = EditResult::Refused;
    return refused;
  }
  Expected expected = Unchanged(before);
  expected.text = std::move(text);
  expected.caret = expected.anchor = before.SelectionStart() + inserted.size();
  return expected;
}

// Deletes the selection, or else the characters from to up to.
Expected Deleted(const State& before, std::size_t from, std::size_t to) {
  if (before.Selected()) return Replaced(before, {});
  Expected expected = Unchanged(before);
  std::string text = before.text;
  text.erase(from, to - from);
  expected.text = std::move(text);
  expected.caret = expected.anchor = from;
  return expected;
}

Expected Copied(const State& before) {
  Expected expected = Unchanged(before);
  if (before.Selected()) {
    expected.clipboard =
        before.text.substr(before.SelectionStart(),
                           before.SelectionEnd() - before.SelectionStart());
  }
  return expected;
}

Expected Cut(const State& before) {
  Expected expected = Replaced(before, {});
  expected.clipboard = Copied(before).clipboard;
  return expected;
}

Expected Pasted(const State& before) {
  // A clipboard that never held anything puts nothing in place of the
  // selection.
  if (before.clipboard.empty()) return Unchanged(before);
  return Replaced(before, before.clipboard);
}

Expected Typed(const State& before, char character) {
  if (before.overwrite && !before.Selected() &&
      before.caret < before.text.size()) {
    Expected expected = Unchanged(before);
    std::string text = before.text;
    text[before.caret] = character;
    expected.text = std::move(text);
    expected.caret = expected.anchor = before.caret + 1;
    return expected;
  }
  return Replaced(before, std::string_view(&character, 1));
}

// A caret key's move: with Shift the anchor stays where it was.
Expected Moved(const State& before, std::optional<std::size_t> to, bool shift) {
  Expected expected = Unchanged(before);
  expected.caret = to;
  expected.anchor = shift ? std::optional(before.anchor) : to;
  return expected;
}

Expected ExpectedEdit(const State& before, const KeyEvent& key) {
  const bool shift = (key.mods & terminal::kShift) != 0;
  const bool ctrl = (key.mods & terminal::kCtrl) != 0;
  const std::size_t caret = before.caret;
  const std::size_t length = before.text.size();
  if ((key.mods & terminal::kAlt) != 0) return Unchanged(before);
  if (key.key == Key::Backspace && ctrl) return Unchanged(before);
  const bool delete_code = key.code == 127;
  if (delete_code || key.key == Key::Delete) {
    if (shift && ctrl) return {};
    if (shift) return Cut(before);
    if (ctrl) return Deleted(before, caret, length);
    return Deleted(before, caret, std::min(caret + 1, length));
  }
  if (key.code == 8) return Deleted(before, caret > 0 ? caret - 1 : 0, caret);
  if (key.code == 9) return Unchanged(before);
  if (key.code == 3) return Copied(before);
  if (key.code == 22) return Pasted(before);
  if (key.code == 24) return Cut(before);
  if (key.code >= 32) {
    if (ctrl) return {};
    return Typed(before, static_cast<char>(key.code));
  }
  if (key.code != kNoCode) {
    if (!ctrl && key.code != 10) return {};
    Expected refused = Unchanged(before);
    refused.result = EditResult::Refused;
    return refused;
  }
  switch (key.key) {
    case Key::Insert: {
      if (shift && ctrl) return {};
      if (ctrl) return Copied(before);
      if (shift) return Pasted(before);
      Expected toggled = Unchanged(before);
      toggled.overwrite = !before.overwrite;
      return toggled;
    }
    case Key::Left:
    case Key::Up:
      // Word moves and where a dropped selection leaves the caret are the
      // box's own; ExpectedMove checks what they must still do.
      if (ctrl || (!shift && before.Selected()))
        return Moved(before, {}, shift);
      return Moved(before, caret > 0 ? caret - 1 : 0, shift);
    case Key::Right:
    case Key::Down:
      if (ctrl || (!shift && before.Selected()))
        return Moved(before, {}, shift);
      return Moved(before, std::min(caret + 1, length), shift);
    case Key::Home:
      return Moved(before, 0, shift);
    case Key::End:
      return Moved(before, length, shift);
    default:
      return Unchanged(before);
  }
}

// Moves whose end the box chooses still go the right way: a word move
// goes at least one character unless at the end, and dropping a selection
// without Shift leaves the caret at an end of it or a step from the caret.
void CheckMove(const State& before, const State& after, const KeyEvent& key,
               const auto& where) {
  if ((key.mods & terminal::kAlt) != 0) return;
  const bool ctrl = (key.mods & terminal::kCtrl) != 0;
  const bool shift = (key.mods & terminal::kShift) != 0;
  const bool left = key.key == Key::Left || key.key == Key::Up;
  const bool right = key.key == Key::Right || key.key == Key::Down;
  if (!left && !right) return;
  if (ctrl) {
    if (left) {
      FUZZ_CHECK(after.caret < before.caret || before.caret == 0, where());
    } else {
      FUZZ_CHECK(
          after.caret > before.caret || before.caret == before.text.size(),
          where());
    }
  } else if (!shift && before.Selected()) {
    const std::size_t step =
        left ? (before.caret > 0 ? before.caret - 1 : 0)
             : std::min(before.caret + 1, before.text.size());
    const std::size_t end =
        left ? before.SelectionStart() : before.SelectionEnd();
    FUZZ_CHECK(after.caret == end || after.caret == step, where());
  }
}

// The extra columns kept beside the caret when the keyboard scrolls.
std::size_t ExtraColumns(int width) {
  if (width <= 4) return 0;
  return static_cast<std::size_t>(std::min((width - 1) / 2, 8));
}

// The caret in the columns, and the text scrolled only as far as needed:
// leaving on the right puts the caret the extra columns before the last,
// on the left the extra columns after the first; a press adds none.
void CheckScroll(const State& before, const State& after, int width,
                 bool by_mouse, const auto& where) {
  const auto last = static_cast<std::size_t>(width - 1);
  FUZZ_CHECK(after.scroll <= after.caret && after.caret - after.scroll <= last,
             where());
  const std::size_t extra = by_mouse ? 0 : ExtraColumns(width);
  if (after.caret < before.scroll) {
    const std::size_t expected = after.caret > extra ? after.caret - extra : 0;
    FUZZ_CHECK(after.scroll == expected,
               where() + " expected scroll " + std::to_string(expected));
  } else if (after.caret > before.scroll + last) {
    const std::size_t expected = after.caret + extra - last;
    FUZZ_CHECK(after.scroll == expected,
               where() + " expected scroll " + std::to_string(expected));
  } else {
    // The caret stayed in the columns: nothing scrolls, whatever the edit.
    FUZZ_CHECK(after.scroll == before.scroll, where());
  }
}

void CheckState(const TextBox& box, const auto& where) {
  const std::size_t length = box.text().size();
  const std::size_t start = box.selection_start();
  const std::size_t end = start + box.selection_length();
  FUZZ_CHECK(length <= kMaxTextLength, where());
  FUZZ_CHECK(box.caret() <= length, where());
  FUZZ_CHECK(end <= length, where());
  FUZZ_CHECK(box.caret() == start || box.caret() == end, where());
}

void CheckExpected(const State& after, std::optional<EditResult> result,
                   const Expected& expected, const auto& where) {
  if (expected.result && result) {
    FUZZ_CHECK(*result == *expected.result, where());
  }
  if (expected.text) {
    FUZZ_CHECK(after.text == *expected.text,
               where() + " expected text " + fuzz::Escaped(*expected.text));
  }
  if (expected.caret) {
    FUZZ_CHECK(after.caret == *expected.caret,
               where() + " expected caret " + std::to_string(*expected.caret));
  }
  if (expected.anchor) {
    FUZZ_CHECK(
        after.anchor == *expected.anchor,
        where() + " expected anchor " + std::to_string(*expected.anchor));
  }
  if (expected.clipboard) {
    FUZZ_CHECK(after.clipboard == *expected.clipboard, where());
  }
  if (expected.overwrite) {
    FUZZ_CHECK(after.overwrite == *expected.overwrite, where());
  }
}

// A position for the selection calls: small, the text's end or middle, or
// far beyond anything.
std::size_t PositionFrom(std::uint8_t byte, std::size_t length) {
  switch (byte) {
    case 255:
      return std::numeric_limits<std::size_t>::max();
    case 254:
      return length;
    case 253:
      return length / 2;
    case 252:
      return length + 1;
    default:
      return byte;
  }
}

// The parts of an operation byte: which operation, the modifiers of a key,
// and one more bit (drag for a press; for a key with Alt, keep its code).
constexpr std::uint8_t kOperationBits = 0x07;
constexpr std::uint8_t kShiftBit = 0x08;
constexpr std::uint8_t kCtrlBit = 0x10;
constexpr std::uint8_t kAltBit = 0x20;
constexpr std::uint8_t kExtraBit = 0x40;

enum class Operation : std::uint8_t {
  TypeKey,
  NamedKey,
  ShortInsert,
  LongInsert,
  Press,
  SetSelStart,
  SetSelLength,
  SetText,
};

Operation OperationOf(std::uint8_t op) {
  return static_cast<Operation>(op & kOperationBits);
}

KeyEvent KeyFrom(std::uint8_t op, Script& script) {
  terminal::Modifiers mods = 0;
  if ((op & kShiftBit) != 0) mods |= terminal::kShift;
  if ((op & kCtrlBit) != 0) mods |= terminal::kCtrl;
  if ((op & kAltBit) != 0) mods |= terminal::kAlt;
  KeyEvent key;
  if (OperationOf(op) == Operation::TypeKey) {
    key = {Key::Character, 1 + script.Next() % 255, mods};
  } else {
    const auto& row = kNamedKeys[script.Next() % std::size(kNamedKeys)];
    const bool ctrl = (mods & terminal::kCtrl) != 0;
    key = {row.key, ctrl ? row.code_with_ctrl : row.code, mods,
           std::uint8_t(row.key == Key::Function ? 1 + op % 12 : 0)};
  }
  // Alt takes the code away, except when the script asks otherwise, to
  // show that Alt alone makes the key do nothing.
  if ((op & kAltBit) != 0 && (op & kExtraBit) == 0) key.code = kNoCode;
  return key;
}

std::size_t LengthOf(LongLength kind, const State& before) {
  const std::size_t kept =
      before.text.size() - (before.SelectionEnd() - before.SelectionStart());
  switch (kind) {
    case LongLength::Huge:
      return kHugeLength;
    case LongLength::Limit:
      return kMaxTextLength;
    case LongLength::Fill:
      return kMaxTextLength - kept;
    case LongLength::FillAndOne:
      return kMaxTextLength - kept + 1;
    case LongLength::Hundred:
      break;
  }
  return 100;
}

struct Outcome {
  Expected expected;
  std::optional<EditResult> result;  // for edits and inserts
  std::optional<KeyEvent> key;
};

// Reads one operation from the script, does it to the box, and says what
// it should have done.
Outcome Perform(std::uint8_t op, Script& script, TextBox& box,
                EditContext& context, const State& before, std::ostream& log) {
  Outcome outcome;
  const std::size_t length = before.text.size();
  switch (OperationOf(op)) {
    case Operation::TypeKey:
    case Operation::NamedKey: {
      const KeyEvent key = KeyFrom(op, script);
      log << "Edit " << key << "\n";
      outcome.key = key;
      outcome.expected = ExpectedEdit(before, key);
      outcome.result = box.Edit(key, context);
      break;
    }
    case Operation::ShortInsert: {
      const std::string_view text = script.Take(script.Next() % 24);
      log << "Insert " << fuzz::Escaped(text) << "\n";
      outcome.expected = Replaced(before, text);
      outcome.result = box.Insert(text);
      break;
    }
    case Operation::LongInsert: {
      const LongLength kind =
          kLongLengths[script.Next() % std::size(kLongLengths)];
      const std::string text(LengthOf(kind, before),
                             static_cast<char>(script.Next()));
      log << "Insert " << text.size() << " x "
          << fuzz::Escaped(text.substr(0, 1)) << "\n";
      outcome.expected = Replaced(before, text);
      outcome.result = box.Insert(text);
      break;
    }
    case Operation::Press: {
      const int column = static_cast<std::int8_t>(script.Next());
      const bool drag = (op & kExtraBit) != 0;
      log << "Press " << column << (drag ? " drag" : "") << "\n";
      const long long pressed = static_cast<long long>(before.scroll) + column;
      const auto caret = static_cast<std::size_t>(
          std::clamp<long long>(pressed, 0, static_cast<long long>(length)));
      outcome.expected = Moved(before, caret, drag);
      outcome.expected.by_mouse = true;
      box.Press(column, drag);
      break;
    }
    case Operation::SetSelStart: {
      const std::size_t start = PositionFrom(script.Next(), length);
      log << "SetSelStart " << start << "\n";
      outcome.expected = Moved(before, std::min(start, length), false);
      box.SetSelStart(start);
      break;
    }
    case Operation::SetSelLength: {
      const std::size_t selected = PositionFrom(script.Next(), length);
      log << "SetSelLength " << selected << "\n";
      const std::size_t start = before.SelectionStart();
      outcome.expected = Unchanged(before);
      outcome.expected.anchor = start;
      outcome.expected.caret = start + std::min(selected, length - start);
      box.SetSelLength(selected);
      break;
    }
    case Operation::SetText: {
      const std::uint8_t choice = script.Next();
      std::string text;
      if (choice >= 250) {
        constexpr std::size_t kLengths[] = {30, 31, 3, 1, 0, kMaxTextLength};
        text.assign(kLengths[choice - 250], static_cast<char>(script.Next()));
      } else {
        text.assign(script.Take(choice % 40));
      }
      log << "SetText " << fuzz::Escaped(text) << "\n";
      outcome.expected = Unchanged(before);
      outcome.expected.text = text;
      outcome.expected.caret = outcome.expected.anchor = 0;
      outcome.expected.scrolled_home = true;
      box.SetText(std::move(text));
      break;
    }
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Script script(std::string_view(reinterpret_cast<const char*>(data), size));
  const int width = kWidths[script.Next() % std::size(kWidths)];
  TextBox box(width);
  EditContext context;
  std::ostringstream log;  // the steps so far, shown when one fails
  log << "width " << width << "\n";

  while (!script.Done()) {
    const std::uint8_t op = script.Next();
    const State before = Observe(box, context);
    const Outcome outcome = Perform(op, script, box, context, before, log);
    const State after = Observe(box, context);
    const auto describe = [&] {
      return log.str() + "before: " + Describe(before) +
             "\nafter:  " + Describe(after);
    };
    CheckState(box, describe);
    if (outcome.result == EditResult::Refused) {
      FUZZ_CHECK(after.text == before.text && after.caret == before.caret &&
                     after.anchor == before.anchor,
                 "refused but changed\n" + describe());
    }
    CheckExpected(after, outcome.result, outcome.expected, describe);
    if (outcome.key) CheckMove(before, after, *outcome.key, describe);
    if (outcome.expected.scrolled_home) {
      FUZZ_CHECK(after.scroll == 0, describe());
    } else {
      CheckScroll(before, after, width, outcome.expected.by_mouse, describe);
    }
  }
  return 0;
}
