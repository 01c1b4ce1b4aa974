// What the terminal's input means: keys, mouse reports, paste markers and the
// terminal's own replies.
#pragma once

#include <cstdint>
#include <ostream>

namespace terminal {

enum class Key : std::uint8_t {
  Character,  // a key that produces a character; see KeyEvent::code
  Enter,
  Escape,
  Backspace,
  Tab,
  Delete,
  Insert,
  Home,
  End,
  Left,
  Right,
  Up,
  Down,
  PageUp,
  PageDown,
  Function,  // F1 to F12; KeyEvent::function holds the number
  Other,     // a key this program gives no meaning, e.g. Menu or Pause
};

using Modifiers = std::uint8_t;
inline constexpr Modifiers kShift = 1;
inline constexpr Modifiers kAlt = 2;
inline constexpr Modifiers kCtrl = 4;

inline constexpr int kNoCode = -1;
// The code of a typed character that code page 437 does not hold (and of
// bytes that are no character at all). It lies outside 0 to 255, so no cut
// to the low byte can make it a character: the key-press procedure may
// discard it like any other code, and the editing refuses it.
inline constexpr int kUntypeable = 0x100;

// One key press. code is the key code a key-press procedure receives (0 to
// 255, or kUntypeable), or kNoCode for keys that produce no character: Enter
// is 13, Escape 27, Backspace 8, Delete 127, Ctrl+letter 1 to 26, a code
// page 437 character its byte.
struct KeyEvent {
  Key key = Key::Other;
  int code = kNoCode;
  Modifiers mods = 0;
  std::uint8_t function = 0;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// An xterm SGR mouse report; row and column are 0-based cells.
struct MouseEvent {
  enum class Action : std::uint8_t { Press, Release, Motion, Wheel };
  Action action = Action::Press;
  int button = 0;  // 0 left, 1 middle, 2 right, 3 none (plain motion)
  int row = 0;
  int column = 0;
  Modifiers mods = 0;

  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// A reply the terminal sends on the input stream to a query of ours.
struct Reply {
  enum class Kind : std::uint8_t {
    PrimaryAttributes,    // CSI ? ... c, or SyncTERM's CSI = ... c: value
    SecondaryAttributes,  // CSI > type ; version ; ... c: mode, value
    KeyboardFlags,        // CSI ? flags u
    ModifyOtherKeys,      // CSI > 4 ; value m
    ModeReport,           // CSI ? mode ; value $ y
    TerminalName,         // DCS > | name ST; value: one of the names below
    Other,                // other strings ...
  };
  static constexpr int kOtherTerminal = 0;
  static constexpr int kTmux = 1;
  static constexpr int kXterm = 2;
  static constexpr int kSyncterm = 3;
  Kind kind = Kind::Other;
  // ModeReport: the mode asked about; SecondaryAttributes: the type.
  int mode = 0;
  // KeyboardFlags: flags; ModifyOtherKeys, ModeReport: value;
  // SecondaryAttributes: the version; PrimaryAttributes, TerminalName: one
  // of the names above.
  int value = 0;

  friend bool operator==(const Reply&, const Reply&) = default;
};

struct InputEvent {
  enum class Kind : std::uint8_t {
    Key,
    Mouse,
    PasteBegin,
    PasteEnd,
    Reply,
    Ignored,  // a sequence consumed whole that means nothing here
  };
  Kind kind = Kind::Ignored;
  KeyEvent key;      // Kind::Key
  MouseEvent mouse;  // Kind::Mouse
  Reply reply;       // Kind::Reply

  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

std::ostream& operator<<(std::ostream& out, const KeyEvent& key);
std::ostream& operator<<(std::ostream& out, const MouseEvent& mouse);
std::ostream& operator<<(std::ostream& out, const InputEvent& event);

}  // namespace terminal
