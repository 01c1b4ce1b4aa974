#include "terminal/key_event.h"

#include <string_view>

namespace terminal {
namespace {

// In the order of enum class Key.
constexpr std::string_view kKeyNames[] = {
    "Character", "Enter",  "Escape",   "Backspace", "Tab",   "Delete",
    "Insert",    "Home",   "End",      "Left",      "Right", "Up",
    "Down",      "PageUp", "PageDown", "Function",  "Other",
};

struct ModifierName {
  Modifiers mods;
  std::string_view name;
};

constexpr ModifierName kModifierNames[] = {
    {kCtrl, "Ctrl"},
    {kAlt, "Alt"},
    {kShift, "Shift"},
};

// In the order of enum class MouseEvent::Action.
constexpr std::string_view kActionNames[] = {"Press", "Release", "Motion",
                                             "Wheel"};

// In the order of enum class Reply::Kind.
constexpr std::string_view kReplyNames[] = {
    "PrimaryAttributes",
    "SecondaryAttributes",
    "KeyboardFlags",
    "ModifyOtherKeys",
    "ModeReport",
    "TerminalName",
    "Other",
};

// In the order of enum class InputEvent::Kind.
constexpr std::string_view kEventNames[] = {
    "Key", "Mouse", "PasteBegin", "PasteEnd", "Reply", "Ignored",
};

// A name from a table indexed by an enumerator; a value out of range is
// shown as a number, so a corrupt event still prints.
template <typename Enum, std::size_t size>
void PrintName(std::ostream& out, const std::string_view (&names)[size],
               Enum value) {
  const auto index = static_cast<std::size_t>(value);
  if (index < size) {
    out << names[index];
  } else {
    out << '#' << index;
  }
}

void PrintModifiers(std::ostream& out, Modifiers mods) {
  for (const ModifierName& row : kModifierNames) {
    if ((mods & row.mods) != 0) out << row.name << '+';
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const KeyEvent& key) {
  PrintModifiers(out, key.mods);
  if (key.key == Key::Function) {
    out << 'F' << static_cast<int>(key.function);
  } else {
    PrintName(out, kKeyNames, key.key);
  }
  if (key.code == kNoCode) return out << " (no code)";
  return out << " (code " << key.code << ')';
}

std::ostream& operator<<(std::ostream& out, const MouseEvent& mouse) {
  PrintModifiers(out, mouse.mods);
  PrintName(out, kActionNames, mouse.action);
  return out << " button " << mouse.button << " at row " << mouse.row
             << " column " << mouse.column;
}

std::ostream& operator<<(std::ostream& out, const InputEvent& event) {
  PrintName(out, kEventNames, event.kind);
  switch (event.kind) {
    case InputEvent::Kind::Key:
      return out << ' ' << event.key;
    case InputEvent::Kind::Mouse:
      return out << ' ' << event.mouse;
    case InputEvent::Kind::Reply:
      out << ' ';
      PrintName(out, kReplyNames, event.reply.kind);
      return out << " mode " << event.reply.mode << " value "
                 << event.reply.value;
    default:
      return out;
  }
}

}  // namespace terminal
