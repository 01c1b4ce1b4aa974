#include "terminal/terminal_type.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "terminal/cp437_terminals.h"

namespace terminal {
namespace {

constexpr KeyEvent Char(char character) {
  return {Key::Character, static_cast<unsigned char>(character)};
}
constexpr KeyEvent Fn(std::uint8_t number) {
  return {Key::Function, kNoCode, 0, number};
}
constexpr KeyEvent With(Key key, Modifiers mods) {
  return {key, kNoCode, mods};
}

// Capabilities of keys that mean something in a field. Left out on purpose:
// kri and kind (scroll keys: PuTTY's entry gives them its Ctrl+Up and
// Ctrl+Down), ka1 to kc3 (keypad positions, which the keypad's own digits
// already name), kbs (every entry here has ^?, and 0x08 stays Ctrl+H).
struct CapabilityKey {
  std::string_view capability;
  KeyEvent key;
};

constexpr CapabilityKey kCapabilityKeys[] = {
    {"kcuu1", {Key::Up}},
    {"kcud1", {Key::Down}},
    {"kcuf1", {Key::Right}},
    {"kcub1", {Key::Left}},
    {"khome", {Key::Home}},
    {"kend", {Key::End}},
    {"kich1", {Key::Insert}},
    {"kdch1", {Key::Delete}},
    {"kpp", {Key::PageUp}},
    {"knp", {Key::PageDown}},
    {"kcbt", With(Key::Tab, kShift)},
    {"kent", {Key::Enter}},
    {"kUP", With(Key::Up, kShift)},
    {"kDN", With(Key::Down, kShift)},
    {"kRIT", With(Key::Right, kShift)},
    {"kLFT", With(Key::Left, kShift)},
    {"kHOM", With(Key::Home, kShift)},
    {"kEND", With(Key::End, kShift)},
    {"kIC", With(Key::Insert, kShift)},
    {"kDC", With(Key::Delete, kShift)},
    {"kPRV", With(Key::PageUp, kShift)},
    {"kNXT", With(Key::PageDown, kShift)},
    {"kf1", Fn(1)},
    {"kf2", Fn(2)},
    {"kf3", Fn(3)},
    {"kf4", Fn(4)},
    {"kf5", Fn(5)},
    {"kf6", Fn(6)},
    {"kf7", Fn(7)},
    {"kf8", Fn(8)},
    {"kf9", Fn(9)},
    {"kf10", Fn(10)},
    {"kf11", Fn(11)},
    {"kf12", Fn(12)},
    // The keypad in application mode, as with Num Lock on.
    {"kpADD", Char('+')},
    {"kpSUB", Char('-')},
    {"kpMUL", Char('*')},
    {"kpDIV", Char('/')},
    {"kpDOT", Char('.')},
    {"kpCMA", Char(',')},
    {"kpZRO", Char('0')},
};

// The extended names of the modified keys: the Shift name above followed by
// xterm's modifier parameter, 3 to 7.
constexpr std::string_view kModifiedBases[] = {
    "kUP", "kDN", "kRIT", "kLFT", "kHOM", "kEND", "kIC", "kDC", "kPRV", "kNXT",
};

struct ModifierSuffix {
  char suffix;
  Modifiers mods;
};

constexpr ModifierSuffix kModifierSuffixes[] = {
    {'3', kAlt},           {'4', kShift | kAlt}, {'5', kCtrl},
    {'6', kShift | kCtrl}, {'7', kAlt | kCtrl},
};

constexpr std::string_view kKeypadOn = "smkx";
constexpr std::string_view kKeypadOff = "rmkx";
constexpr std::string_view kMouse = "kmous";
constexpr std::string_view kBracketedPaste = "BE";

// Terminals that take xterm's bracketed paste mode, by the start of TERM,
// for entries older than the BE capability (rxvt-unicode's has none).
constexpr std::string_view kPasteTerms[] = {"xterm", "rxvt-unicode"};

// What xterm and the terminals that copy it use, for a TERM without an entry.
constexpr std::string_view kXtermKeypadOn = "\x1b[?1h\x1b=";
constexpr std::string_view kXtermKeypadOff = "\x1b[?1l\x1b>";
constexpr std::string_view kApplicationCursorKeys = "\x1b[?1h";

// PuTTY's habits: Ctrl on an arrow by the form its cursor keys are in, and
// its application keypad's / * - + (SS3 l is the keypad comma elsewhere).
const KeyString kPuttyNormalCursorKeys[] = {
    {"\x1bOA", With(Key::Up, kCtrl)},
    {"\x1bOB", With(Key::Down, kCtrl)},
    {"\x1bOC", With(Key::Right, kCtrl)},
    {"\x1bOD", With(Key::Left, kCtrl)},
};
const KeyString kPuttyApplicationCursorKeys[] = {
    {"\x1b[A", With(Key::Up, kCtrl)},
    {"\x1b[B", With(Key::Down, kCtrl)},
    {"\x1b[C", With(Key::Right, kCtrl)},
    {"\x1b[D", With(Key::Left, kCtrl)},
};
const KeyString kPuttyKeypad[] = {
    {"\x1bOP", {Key::Other}},  // Num Lock
    {"\x1bOQ", Char('/')},    {"\x1bOR", Char('*')},
    {"\x1bOS", Char('-')},    {"\x1bOl", Char('+')},
};

// The table's key for a modified name such as kLFT5, if it is one.
bool ModifiedKey(std::string_view name, KeyEvent& key) {
  for (const std::string_view base : kModifiedBases) {
    if (name.size() != base.size() + 1 || !name.starts_with(base)) continue;
    for (const ModifierSuffix& row : kModifierSuffixes) {
      if (name.back() != row.suffix) continue;
      for (const CapabilityKey& plain : kCapabilityKeys) {
        if (plain.capability == base) key = With(plain.key.key, row.mods);
      }
      return true;
    }
  }
  return false;
}

std::vector<std::string> AllCapabilityNames() {
  std::vector<std::string> names;
  for (const CapabilityKey& row : kCapabilityKeys) {
    names.emplace_back(row.capability);
  }
  for (const std::string_view base : kModifiedBases) {
    for (const ModifierSuffix& row : kModifierSuffixes) {
      names.push_back(std::string(base) + row.suffix);
    }
  }
  names.emplace_back(kKeypadOn);
  names.emplace_back(kKeypadOff);
  names.emplace_back(kMouse);
  names.emplace_back(kBracketedPaste);
  return names;
}

}  // namespace

std::span<const std::string_view> TerminfoCapabilities() {
  static const std::vector<std::string> names = AllCapabilityNames();
  static const std::vector<std::string_view> views(names.begin(), names.end());
  return views;
}

TerminalType TerminalTypeOf(const TerminfoEntry& entry, std::string_view term) {
  TerminalType type;
  if (!entry.found) {
    // A client of bulletin boards has no such modes.
    const bool xterm = !NamesCp437Terminal(term);
    type.keypad_on = xterm ? kXtermKeypadOn : "";
    type.keypad_off = xterm ? kXtermKeypadOff : "";
    type.mouse = type.bracketed_paste = xterm;
  } else {
    type.keypad_on = entry.String(kKeypadOn).value_or("");
    type.keypad_off = entry.String(kKeypadOff).value_or("");
    type.mouse = entry.String(kMouse).has_value();
    type.bracketed_paste =
        entry.String(kBracketedPaste).has_value() ||
        std::any_of(
            std::begin(kPasteTerms), std::end(kPasteTerms),
            [term](std::string_view name) { return term.starts_with(name); });
  }
  type.application_cursor_keys =
      type.keypad_on.find(kApplicationCursorKeys) != std::string::npos;
  for (const auto& [name, bytes] : entry.strings) {
    // Only sequences: a key string of one byte would take that byte from
    // every other key.
    if (bytes.size() < 2 || bytes[0] != '\x1b') continue;
    // Nor the first bytes of a reply (att4418's kent is ESC [, at's kf1 is
    // ESC P): a reply would be split into that key and typed text.
    if (std::any_of(std::begin(kReplyIntroducers), std::end(kReplyIntroducers),
                    [&bytes](std::string_view introducer) {
                      return introducer.starts_with(bytes);
                    })) {
      continue;
    }
    KeyEvent key;
    bool named = ModifiedKey(name, key);
    for (const CapabilityKey& row : kCapabilityKeys) {
      if (row.capability == name) {
        key = row.key;
        named = true;
      }
    }
    if (named) type.keys.push_back({bytes, key});
  }
  return type;
}

std::vector<KeyString> KeyStringsFor(const TerminalType& type, bool putty) {
  std::vector<KeyString> keys;
  if (putty) {
    const std::span<const KeyString> arrows =
        type.application_cursor_keys
            ? std::span<const KeyString>(kPuttyApplicationCursorKeys)
            : std::span<const KeyString>(kPuttyNormalCursorKeys);
    keys.assign(arrows.begin(), arrows.end());
    keys.insert(keys.end(), std::begin(kPuttyKeypad), std::end(kPuttyKeypad));
  }
  keys.insert(keys.end(), type.keys.begin(), type.keys.end());
  return keys;
}

}  // namespace terminal
