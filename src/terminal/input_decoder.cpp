#include "terminal/input_decoder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/utf8.h"
#include "terminal/cp437.h"

namespace terminal {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;

// A terminal writes each key's sequence and each reply whole, and none of
// them comes near these lengths: anything longer is junk.
constexpr std::size_t kMaxSequence = 64;
constexpr std::size_t kMaxString = 4096;

// Parameters beyond this many are counted but not kept; no sequence we act
// on has more.
constexpr std::size_t kKeptParameters = 8;
// Larger parameter values mean nothing to us; saturating keeps them cheap.
constexpr int kMaxParameter = 10'000'000;

constexpr std::string_view kPasteEnd = "\x1b[201~";

// What introduced a sequence: which table rows it can match.
enum class Intro : std::uint8_t { Any, Csi, Ss3, Linux };

constexpr KeyEvent Char(char character) {
  return {Key::Character, static_cast<unsigned char>(character)};
}
constexpr KeyEvent Fn(std::uint8_t number) {
  return {Key::Function, kNoCode, 0, number};
}

// Keys named by a final byte: CSI X, SS3 X and their modified forms
// CSI 1;m X. A row's Key::Character holds its character in code.
struct FinalKey {
  Intro intro;
  char final;
  KeyEvent key;
};

constexpr FinalKey kFinalKeys[] = {
    {Intro::Any, 'A', {Key::Up}},
    {Intro::Any, 'B', {Key::Down}},
    {Intro::Any, 'C', {Key::Right}},
    {Intro::Any, 'D', {Key::Left}},
    {Intro::Any, 'H', {Key::Home}},
    {Intro::Any, 'F', {Key::End}},
    {Intro::Any, 'E', {Key::Other}},  // keypad 5 without Num Lock
    {Intro::Csi, 'G', {Key::Other}},  // the same on the Linux console
    {Intro::Any, 'P', Fn(1)},
    {Intro::Any, 'Q', Fn(2)},
    {Intro::Any, 'R', Fn(3)},
    {Intro::Any, 'S', Fn(4)},
    {Intro::Csi, 'Z', {Key::Tab, kNoCode, kShift}},
    // rxvt: Shift+arrows end in lower case, Ctrl+arrows too but after SS3.
    {Intro::Csi, 'a', {Key::Up, kNoCode, kShift}},
    {Intro::Csi, 'b', {Key::Down, kNoCode, kShift}},
    {Intro::Csi, 'c', {Key::Right, kNoCode, kShift}},
    {Intro::Csi, 'd', {Key::Left, kNoCode, kShift}},
    {Intro::Ss3, 'a', {Key::Up, kNoCode, kCtrl}},
    {Intro::Ss3, 'b', {Key::Down, kNoCode, kCtrl}},
    {Intro::Ss3, 'c', {Key::Right, kNoCode, kCtrl}},
    {Intro::Ss3, 'd', {Key::Left, kNoCode, kCtrl}},
    // The keypad in application mode.
    {Intro::Ss3, 'M', {Key::Enter}},
    {Intro::Ss3, 'I', {Key::Tab}},
    {Intro::Ss3, 'X', Char('=')},
    {Intro::Ss3, 'j', Char('*')},
    {Intro::Ss3, 'k', Char('+')},
    {Intro::Ss3, 'l', Char(',')},
    {Intro::Ss3, 'm', Char('-')},
    {Intro::Ss3, 'n', Char('.')},
    {Intro::Ss3, 'o', Char('/')},
    {Intro::Ss3, 'p', Char('0')},
    {Intro::Ss3, 'q', Char('1')},
    {Intro::Ss3, 'r', Char('2')},
    {Intro::Ss3, 's', Char('3')},
    {Intro::Ss3, 't', Char('4')},
    {Intro::Ss3, 'u', Char('5')},
    {Intro::Ss3, 'v', Char('6')},
    {Intro::Ss3, 'w', Char('7')},
    {Intro::Ss3, 'x', Char('8')},
    {Intro::Ss3, 'y', Char('9')},
    // The Linux console's F1 to F5: ESC [ [ A to E.
    {Intro::Linux, 'A', Fn(1)},
    {Intro::Linux, 'B', Fn(2)},
    {Intro::Linux, 'C', Fn(3)},
    {Intro::Linux, 'D', Fn(4)},
    {Intro::Linux, 'E', Fn(5)},
};

// Keys named by a number: CSI n ~ and CSI n;m ~, and rxvt's CSI n $, ^, @.
struct NumberKey {
  int number;
  KeyEvent key;
  InputEvent::Kind kind = InputEvent::Kind::Key;
};

constexpr NumberKey kNumberKeys[] = {
    {1, {Key::Home}},
    {2, {Key::Insert}},
    {3, {Key::Delete}},
    {4, {Key::End}},
    {5, {Key::PageUp}},
    {6, {Key::PageDown}},
    {7, {Key::Home}},  // rxvt
    {8, {Key::End}},   // rxvt
    {11, Fn(1)},       // rxvt
    {12, Fn(2)},       // rxvt
    {13, Fn(3)},       // rxvt, and the keyboard protocol
    {14, Fn(4)},       // rxvt
    {15, Fn(5)},
    {17, Fn(6)},
    {18, Fn(7)},
    {19, Fn(8)},
    {20, Fn(9)},
    {21, Fn(10)},
    {23, Fn(11)},
    {24, Fn(12)},
    // F13 to F20, which the Linux console sends for Shift+F3 to Shift+F10.
    {25, {Key::Other}},
    {26, {Key::Other}},
    {28, {Key::Other}},
    {29, {Key::Other}},
    {31, {Key::Other}},
    {32, {Key::Other}},
    {33, {Key::Other}},
    {34, {Key::Other}},
    {200, {}, InputEvent::Kind::PasteBegin},
    {201, {}, InputEvent::Kind::PasteEnd},
};

// The finals that may end a numbered key, with the modifiers they imply.
struct NumberFinal {
  char final;
  Modifiers mods;
};

constexpr NumberFinal kNumberFinals[] = {
    {'~', 0},
    {'$', kShift},          // rxvt
    {'^', kCtrl},           // rxvt
    {'@', kCtrl | kShift},  // rxvt
};

// The keyboard protocol's own codes for keys without a character.
struct ProtocolKey {
  int code;
  KeyEvent key;
};

constexpr ProtocolKey kProtocolKeys[] = {
    {57399, Char('0')},     {57400, Char('1')},     {57401, Char('2')},
    {57402, Char('3')},     {57403, Char('4')},     {57404, Char('5')},
    {57405, Char('6')},     {57406, Char('7')},     {57407, Char('8')},
    {57408, Char('9')},     {57409, Char('.')},     {57410, Char('/')},
    {57411, Char('*')},     {57412, Char('-')},     {57413, Char('+')},
    {57414, {Key::Enter}},  {57415, Char('=')},     {57416, Char(',')},
    {57417, {Key::Left}},   {57418, {Key::Right}},  {57419, {Key::Up}},
    {57420, {Key::Down}},   {57421, {Key::PageUp}}, {57422, {Key::PageDown}},
    {57423, {Key::Home}},   {57424, {Key::End}},    {57425, {Key::Insert}},
    {57426, {Key::Delete}},
};

// The rest of the Private Use Area is the protocol's too (Caps Lock, Menu,
// F13 and up, media keys, the keypad's Begin...): keys we give no meaning.
constexpr std::uint32_t kProtocolFirst = 0xE000;
constexpr std::uint32_t kProtocolLast = 0xF8FF;

// The modifier parameter is 1 + a bit set. xterm's Meta (8) and the
// protocol's Super, Hyper and Meta count as Alt: such keys do nothing in a
// field. Caps Lock (64) and Num Lock (128) are lock states, not modifiers.
struct ModifierBit {
  int bit;
  Modifiers mods;
};

constexpr ModifierBit kModifierBits[] = {
    {1, kShift}, {2, kAlt}, {4, kCtrl}, {8, kAlt}, {16, kAlt}, {32, kAlt},
};

constexpr ModifierBit kMouseModifierBits[] = {
    {4, kShift},
    {8, kAlt},
    {16, kCtrl},
};

// The codes of keys without a character, where they have one. Alt takes
// every code away.
struct KeyCode {
  Key key;
  int plain;
  int with_ctrl;
};

constexpr KeyCode kKeyCodes[] = {
    {Key::Enter, 13, 10},
    {Key::Escape, 27, 27},
    {Key::Backspace, 8, 127},
    {Key::Delete, 127, 127},
};

// Control bytes that are keys of their own. Every other one is Ctrl with
// the character 64 above it, and keeps its byte as its code.
struct ControlByte {
  unsigned char byte;
  Key key;
};

constexpr ControlByte kControlBytes[] = {
    {0x09, Key::Tab},
    {0x0D, Key::Enter},
    {0x1B, Key::Escape},
    {0x7F, Key::Backspace},
};

// Ctrl with a character other than a letter: the code its legacy byte has.
// Ctrl+M and Ctrl+[ are the legacy Enter and Escape bytes.
struct CtrlCharacter {
  char character;
  Key key;
  int code;
};

constexpr CtrlCharacter kCtrlCharacters[] = {
    {' ', Key::Character, 0},  {'@', Key::Character, 0},
    {'[', Key::Escape, 27},    {'\\', Key::Character, 28},
    {']', Key::Character, 29}, {'^', Key::Character, 30},
    {'_', Key::Character, 31}, {'m', Key::Enter, 13},
    {'M', Key::Enter, 13},
};

// Replies to our queries. first is the first parameter a row needs, or
// kAnyParameter; mode_at and value_at say which parameter holds the mode
// and the value, or kNoParameter.
constexpr int kAnyParameter = -1;
constexpr int kNoParameter = -1;

struct ReplyRow {
  char marker;
  char intermediate;
  char final;
  int first;
  Reply::Kind kind;
  int mode_at;
  int value_at;
};

constexpr ReplyRow kReplies[] = {
    {'?', 0, 'c', kAnyParameter, Reply::Kind::PrimaryAttributes, kNoParameter,
     kNoParameter},
    {'=', 0, 'c', kAnyParameter, Reply::Kind::PrimaryAttributes, kNoParameter,
     kNoParameter},
    {'?', 0, 'u', kAnyParameter, Reply::Kind::KeyboardFlags, kNoParameter, 0},
    {'>', 0, 'm', 4, Reply::Kind::ModifyOtherKeys, kNoParameter, 1},
    {'?', '$', 'y', kAnyParameter, Reply::Kind::ModeReport, 0, 1},
    {0, '$', 'y', kAnyParameter, Reply::Kind::ModeReport, 0, 1},
    {'>', 0, 'c', kAnyParameter, Reply::Kind::SecondaryAttributes, 0, 1},
    {'>', 0, 'm', kAnyParameter, Reply::Kind::Other, kNoParameter,
     kNoParameter},
};

// Primary device attributes that spell the terminal's name in their first
// parameters, one character each: SyncTERM answers CSI = 67;84;101;114;109
// ("CTerm"), then its revision, c.
struct AttributesNameRow {
  char marker;
  std::string_view name;
  int value;
};

constexpr AttributesNameRow kAttributesNames[] = {
    {'=', "CTerm", Reply::kSyncterm},
};

// The bytes after ESC that open a string: DCS, OSC, APC, PM and SOS.
constexpr std::string_view kStringIntroducers = "P]_^X";

unsigned char At(std::string_view bytes, std::size_t index) {
  return static_cast<unsigned char>(bytes[index]);
}

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
bool IsFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsParameter(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F; }

InputEvent OfKind(InputEvent::Kind kind) {
  InputEvent event;
  event.kind = kind;
  return event;
}

InputEvent KeyInput(const KeyEvent& key) {
  InputEvent event = OfKind(InputEvent::Kind::Key);
  event.key = key;
  return event;
}

InputEvent Ignored() { return OfKind(InputEvent::Kind::Ignored); }

// A character that code page 437 does not hold, or bytes that are no
// character at all: a key like any other, whose code no field can type.
InputEvent Untypeable(Modifiers mods) {
  return KeyInput({Key::Character, kUntypeable, mods});
}

Decoded Complete(const InputEvent& event, std::size_t used,
                 Skip skip = Skip::Nothing) {
  return {Match::Complete, event, used, skip};
}

Decoded Partial(Skip skip = Skip::Nothing) {
  return {Match::Partial, {}, 0, skip};
}

// What a call that must wait for more bytes returns: Partial, or once the
// wait has run out, the whole of pending as the event the caller decided.
Decoded Wait(std::string_view pending, bool ended,
             const InputEvent& on_timeout) {
  return ended ? Complete(on_timeout, pending.size()) : Partial();
}

Modifiers FromParameter(int parameter) {
  Modifiers mods = 0;
  for (const ModifierBit& row : kModifierBits) {
    if (parameter >= 1 && ((parameter - 1) & row.bit) != 0) mods |= row.mods;
  }
  return mods;
}

KeyEvent WithCode(Key key, Modifiers mods, std::uint8_t function = 0) {
  KeyEvent event{key, kNoCode, mods, function};
  if ((mods & kAlt) != 0) return event;
  for (const KeyCode& row : kKeyCodes) {
    if (row.key == key) {
      event.code = (mods & kCtrl) != 0 ? row.with_ctrl : row.plain;
    }
  }
  return event;
}

// Pre: IsControl(byte).
KeyEvent ControlKey(unsigned char byte, Modifiers mods) {
  for (const ControlByte& row : kControlBytes) {
    if (row.byte == byte) return WithCode(row.key, mods);
  }
  const Modifiers held = mods | kCtrl;
  return {Key::Character, (held & kAlt) != 0 ? kNoCode : byte, held};
}

InputEvent TypedCharacter(char32_t character, Modifiers mods) {
  const std::optional<std::uint8_t> byte = Cp437FromTyped(character);
  if (!byte) return Untypeable(mods);
  return KeyInput({Key::Character, *byte, mods});
}

// Ctrl with a printable character.
KeyEvent CtrlKey(char32_t character, Modifiers mods) {
  for (const CtrlCharacter& row : kCtrlCharacters) {
    if (static_cast<char32_t>(row.character) == character) {
      return {row.key, row.code, mods};
    }
  }
  const char32_t lower = character | 0x20;
  if (lower >= 'a' && lower <= 'z') {
    return {Key::Character, static_cast<int>(lower - 'a' + 1), mods};
  }
  return {Key::Character, kNoCode, mods};
}

InputEvent CodePointKey(std::uint32_t code_point, Modifiers mods);

// A table row's key with the modifiers the sequence adds.
InputEvent RowKey(const KeyEvent& row, Modifiers mods) {
  const Modifiers held = row.mods | mods;
  if (row.key == Key::Character) {
    return CodePointKey(static_cast<std::uint32_t>(row.code), held);
  }
  return KeyInput(WithCode(row.key, held, row.function));
}

// A key the keyboard protocol or modifyOtherKeys names by its code point.
InputEvent CodePointKey(std::uint32_t code_point, Modifiers mods) {
  if (code_point < 0x80 && IsControl(static_cast<unsigned char>(code_point))) {
    return KeyInput(ControlKey(static_cast<unsigned char>(code_point), mods));
  }
  for (const ProtocolKey& row : kProtocolKeys) {
    if (static_cast<std::uint32_t>(row.code) == code_point) {
      return RowKey(row.key, mods);
    }
  }
  if (code_point >= kProtocolFirst && code_point <= kProtocolLast) {
    return KeyInput(WithCode(Key::Other, mods));
  }
  const bool c1 = code_point >= 0x80 && code_point < 0xA0;
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (c1 || surrogate || code_point > 0x10FFFF) return Ignored();
  if ((mods & kAlt) != 0) return KeyInput({Key::Character, kNoCode, mods});
  if ((mods & kCtrl) != 0) return KeyInput(CtrlKey(code_point, mods));
  // The code is the unshifted key; only for letters is the shifted one
  // certain whatever the layout.
  const bool lower_letter = code_point >= 'a' && code_point <= 'z';
  if ((mods & kShift) != 0 && lower_letter) code_point -= 0x20;
  return TypedCharacter(code_point, mods);
}

// A CSI or SS3 sequence taken apart.
struct ControlSequence {
  Intro intro = Intro::Csi;
  char marker = 0;        // < = > ? before the parameters
  char intermediate = 0;  // the one byte from 0x20 to 0x2F, e.g. $
  char final = 0;
  std::size_t count = 0;  // parameters given, empty ones included
  std::array<int, kKeptParameters> parameters{};  // 0 where empty
  bool malformed = false;

  // The first sub-parameter of parameter index, 0 if absent.
  int Parameter(std::size_t index) const {
    return index < std::min(count, kKeptParameters) ? parameters[index] : 0;
  }
};

bool Spells(const ControlSequence& sequence, std::string_view name) {
  if (name.size() > std::min(sequence.count, kKeptParameters)) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (sequence.Parameter(i) != name[i]) return false;
  }
  return true;
}

int AttributesName(const ControlSequence& sequence) {
  for (const AttributesNameRow& row : kAttributesNames) {
    if (row.marker == sequence.marker && Spells(sequence, row.name)) {
      return row.value;
    }
  }
  return Reply::kOtherTerminal;
}

InputEvent ReplyInput(const ControlSequence& sequence) {
  for (const ReplyRow& row : kReplies) {
    const bool first_fits =
        row.first == kAnyParameter ||
        (sequence.count >= 1 && sequence.Parameter(0) == row.first);
    if (row.marker != sequence.marker ||
        row.intermediate != sequence.intermediate ||
        row.final != sequence.final || !first_fits) {
      continue;
    }
    InputEvent event = OfKind(InputEvent::Kind::Reply);
    event.reply.kind = row.kind;
    if (row.mode_at != kNoParameter) {
      event.reply.mode =
          sequence.Parameter(static_cast<std::size_t>(row.mode_at));
    }
    if (row.value_at != kNoParameter) {
      event.reply.value =
          sequence.Parameter(static_cast<std::size_t>(row.value_at));
    }
    if (row.kind == Reply::Kind::PrimaryAttributes) {
      event.reply.value = AttributesName(sequence);
    }
    return event;
  }
  return Ignored();
}

// CSI < b ; x ; y M (press, motion, wheel) or m (release).
InputEvent MouseInput(const ControlSequence& sequence) {
  const int buttons = sequence.Parameter(0);
  const bool release = sequence.final == 'm';
  const bool wheel = (buttons & 64) != 0;
  // Buttons 8 to 11 (128 and up) and releases of the wheel mean nothing.
  if (sequence.count < 3 || buttons >= 128 || (wheel && release)) {
    return Ignored();
  }
  InputEvent event = OfKind(InputEvent::Kind::Mouse);
  MouseEvent& mouse = event.mouse;
  mouse.button = buttons & 3;
  mouse.column = std::max(sequence.Parameter(1) - 1, 0);
  mouse.row = std::max(sequence.Parameter(2) - 1, 0);
  for (const ModifierBit& row : kMouseModifierBits) {
    if ((buttons & row.bit) != 0) mouse.mods |= row.mods;
  }
  if (wheel) {
    mouse.action = MouseEvent::Action::Wheel;
  } else if (release) {
    mouse.action = MouseEvent::Action::Release;
  } else if ((buttons & 32) != 0) {
    mouse.action = MouseEvent::Action::Motion;
  }
  return event;
}

InputEvent NumberInput(const ControlSequence& sequence, Modifiers implied) {
  // Only the tilde form carries a modifier parameter.
  const bool tilde = sequence.final == '~';
  if (sequence.count == 0 || (!tilde && sequence.count != 1)) return Ignored();
  for (const NumberKey& row : kNumberKeys) {
    if (row.number != sequence.Parameter(0)) continue;
    if (row.kind != InputEvent::Kind::Key) {
      return tilde ? OfKind(row.kind) : Ignored();
    }
    return RowKey(row.key, implied | FromParameter(sequence.Parameter(1)));
  }
  return Ignored();
}

const FinalKey* FindFinal(Intro intro, char final) {
  for (const FinalKey& row : kFinalKeys) {
    const bool intro_fits = row.intro == intro ||
                            (row.intro == Intro::Any && intro != Intro::Linux);
    if (intro_fits && row.final == final) return &row;
  }
  return nullptr;
}

// X, 1;m X, and (old terminals) m X.
InputEvent FinalInput(const ControlSequence& sequence) {
  const FinalKey* row = FindFinal(sequence.intro, sequence.final);
  if (row == nullptr || sequence.intermediate != 0) return Ignored();
  int modifier = sequence.Parameter(0);
  if (sequence.count >= 2) {
    if (modifier > 1) return Ignored();
    modifier = sequence.Parameter(1);
  }
  return RowKey(row->key, FromParameter(modifier));
}

InputEvent Classify(const ControlSequence& sequence) {
  if (sequence.malformed) return Ignored();
  if (sequence.intro == Intro::Ss3) return FinalInput(sequence);
  const InputEvent reply = ReplyInput(sequence);
  if (reply.kind != InputEvent::Kind::Ignored) return reply;
  if (sequence.marker == '<' &&
      (sequence.final == 'M' || sequence.final == 'm')) {
    return MouseInput(sequence);
  }
  if (sequence.marker != 0) return Ignored();
  const Modifiers mods = FromParameter(sequence.Parameter(1));
  if (sequence.final == 'u' && sequence.intermediate == 0) {
    const int code = sequence.Parameter(0);
    if (code <= 0) return Ignored();
    return CodePointKey(static_cast<std::uint32_t>(code), mods);
  }
  // modifyOtherKeys: CSI 27 ; m ; code ~ is CSI code ; m u.
  if (sequence.final == '~' && sequence.count == 3 &&
      sequence.Parameter(0) == 27 && sequence.intermediate == 0) {
    const int code = sequence.Parameter(2);
    if (code <= 0) return Ignored();
    return CodePointKey(static_cast<std::uint32_t>(code), mods);
  }
  for (const NumberFinal& row : kNumberFinals) {
    if (row.final == sequence.final && sequence.intermediate == 0) {
      return NumberInput(sequence, row.mods);
    }
  }
  return FinalInput(sequence);
}

// rxvt ends Shift+Home and its kin in $, which is otherwise an
// intermediate byte (as in CSI ? 2026 ; 1 $ y). Only a lone number before
// it makes it a final.
bool IsRxvtDollar(const ControlSequence& sequence, bool digits,
                  unsigned char byte) {
  return byte == '$' && sequence.intro == Intro::Csi && sequence.marker == 0 &&
         sequence.intermediate == 0 && sequence.count == 1 && digits &&
         !sequence.malformed;
}

// A CSI or SS3 sequence taken apart as its bytes come.
struct SequenceParser {
  ControlSequence sequence;
  bool digits = false;         // the current parameter has digits
  bool sub_parameter = false;  // past a ':' in the current parameter

  // Whether byte is the sequence's last: a final byte, or rxvt's $.
  bool Ends(unsigned char byte) const {
    return IsFinal(byte) ||
           IsRxvtDollar(sequence, digits && !sub_parameter, byte);
  }

  // A parameter byte. Where it comes first, < = > and ? are the marker;
  // anywhere else, or after an intermediate byte, they make the sequence
  // malformed. Digits after a ':' belong to a sub-parameter, not kept.
  void TakeParameter(unsigned char byte, bool first) {
    const bool is_marker = byte >= '<';
    if (sequence.intermediate != 0) {
      sequence.malformed = true;
    } else if (is_marker && first) {
      sequence.marker = static_cast<char>(byte);
      return;
    } else if (is_marker) {
      sequence.malformed = true;
    }
    if (sequence.count == 0) sequence.count = 1;
    if (byte == ';') {
      ++sequence.count;
      digits = false;
      sub_parameter = false;
    } else if (byte == ':') {
      sub_parameter = true;
    } else if (byte <= '9' && !sub_parameter) {
      digits = true;
      const std::size_t index = sequence.count - 1;
      if (index < kKeptParameters) {
        int& value = sequence.parameters[index];
        value = std::min(value * 10 + (byte - '0'), kMaxParameter);
      }
    }
  }

  // Only one intermediate byte is meant for us.
  void TakeIntermediate(unsigned char byte) {
    if (sequence.intermediate != 0) sequence.malformed = true;
    sequence.intermediate = static_cast<char>(byte);
  }
};

// CSI M b x y, the X10 mouse report, means nothing here. Its three bytes
// after the M are 32 and up: a control byte (the ESC of whatever comes
// next) cuts it off.
// Pre: pending[at] is the M right after CSI.
Decoded DecodeX10Mouse(std::string_view pending, std::size_t at, bool ended) {
  const std::size_t end = at + 4;
  for (std::size_t k = at + 1; k < std::min(pending.size(), end); ++k) {
    if (At(pending, k) < 0x20) return Complete(Ignored(), k);
  }
  if (pending.size() >= end) return Complete(Ignored(), end);
  return Wait(pending, ended, Ignored());
}

// A sequence without its final byte yet: junk to skip up to its end once it
// is longer than any real one, otherwise the start of one.
Decoded Unfinished(std::string_view pending, bool ended) {
  if (pending.size() >= kMaxSequence) {
    return Complete(Ignored(), kMaxSequence, Skip::SequenceTail);
  }
  return Wait(pending, ended, Ignored());
}

// Pre: pending[0, start) is ESC [ or ESC O.
Decoded DecodeSequence(std::string_view pending, Intro intro, std::size_t start,
                       bool ended) {
  SequenceParser parser;
  parser.sequence.intro = intro;
  const std::size_t limit = std::min(pending.size(), kMaxSequence);
  for (std::size_t i = start; i < limit; ++i) {
    const unsigned char byte = At(pending, i);
    if (parser.Ends(byte)) {
      if (intro == Intro::Csi && byte == 'M' && i == start) {
        return DecodeX10Mouse(pending, i, ended);
      }
      parser.sequence.final = static_cast<char>(byte);
      return Complete(Classify(parser.sequence), i + 1);
    }
    if (IsParameter(byte)) {
      parser.TakeParameter(byte, i == start);
    } else if (IsIntermediate(byte)) {
      parser.TakeIntermediate(byte);
    } else {
      // A byte that cannot be part of a sequence cuts it off and begins
      // the next event.
      return Complete(Ignored(), i);
    }
  }
  return Unfinished(pending, ended);
}

// Where a string (DCS, OSC, APC, PM, SOS) ends: after BEL or ST (ESC \),
// or, cut off by an ESC that starts something else, before that ESC.
struct StringEnd {
  enum class Kind : std::uint8_t { Terminated, Cut, Open, TooLong };
  Kind kind;
  std::size_t end;
};

StringEnd ScanString(std::string_view pending, std::size_t start) {
  const std::size_t limit = std::min(pending.size(), kMaxString);
  for (std::size_t i = start; i < limit; ++i) {
    const unsigned char byte = At(pending, i);
    if (byte == kBel) return {StringEnd::Kind::Terminated, i + 1};
    if (byte != kEsc) continue;
    // An ESC at the end may yet be ST, whatever the length.
    if (i + 1 == pending.size()) return {StringEnd::Kind::Open, 0};
    if (At(pending, i + 1) == '\\') return {StringEnd::Kind::Terminated, i + 2};
    // ESC ESC: the first was meant as the terminator, whatever the second
    // begins, so it stays with the string and types nothing.
    if (At(pending, i + 1) == kEsc) return {StringEnd::Kind::Cut, i + 1};
    return {StringEnd::Kind::Cut, i};
  }
  if (pending.size() >= kMaxString) return {StringEnd::Kind::TooLong, 0};
  return {StringEnd::Kind::Open, 0};
}

// The terminal's answer to XTVERSION, DCS > | name ST: only the names whose
// behaviour this program relies on are told apart.
struct TerminalNameRow {
  std::string_view prefix;
  int value;
};
constexpr TerminalNameRow kTerminalNames[] = {
    {"\x1bP>|tmux ", Reply::kTmux},
    {"\x1bP>|XTerm(", Reply::kXterm},
};

InputEvent StringReply(std::string_view string) {
  InputEvent event = OfKind(InputEvent::Kind::Reply);
  if (!string.starts_with("\x1bP>|")) return event;
  event.reply.kind = Reply::Kind::TerminalName;
  event.reply.value = Reply::kOtherTerminal;
  for (const TerminalNameRow& row : kTerminalNames) {
    if (string.starts_with(row.prefix)) event.reply.value = row.value;
  }
  return event;
}

// Pre: pending starts with ESC and one of kStringIntroducers.
Decoded DecodeString(std::string_view pending, bool ended) {
  const StringEnd end = ScanString(pending, 2);
  switch (end.kind) {
    case StringEnd::Kind::Terminated:
      return Complete(StringReply(pending.substr(0, end.end)), end.end);
    case StringEnd::Kind::Cut:
      return Complete(Ignored(), end.end);
    case StringEnd::Kind::TooLong:
      return Complete(Ignored(), kMaxString, Skip::StringTail);
    case StringEnd::Kind::Open:
      break;
  }
  return Wait(pending, ended, Ignored());
}

// Pre: pending starts with ESC [ [.
Decoded DecodeLinuxKey(std::string_view pending, bool ended) {
  if (pending.size() < 4) return Wait(pending, ended, Ignored());
  const unsigned char byte = At(pending, 3);
  if (!IsFinal(byte)) return Complete(Ignored(), 3);
  const FinalKey* row = FindFinal(Intro::Linux, static_cast<char>(byte));
  return Complete(row == nullptr ? Ignored() : RowKey(row->key, 0), 4);
}

// One character of text: ASCII, UTF-8, or outside UTF-8 one character of
// the terminal's set. nullopt marks a maximal invalid subpart of UTF-8, or
// bytes the set has no character for; cut, a character whose next byte is
// no continuation byte at all: a fragment of a character whose rest never
// came.
struct Text {
  Match match;
  std::size_t used;
  std::optional<char32_t> character;
  bool cut = false;
};

Text SetText(const SetCharacter& read) {
  switch (read.kind) {
    case SetCharacter::Kind::Whole:
      return {Match::Complete, read.used, read.code_point};
    case SetCharacter::Kind::Incomplete:
      break;
    case SetCharacter::Kind::Invalid:
      return {Match::Complete, read.used, std::nullopt};
    case SetCharacter::Kind::Cut:
      return {Match::Complete, read.used, std::nullopt, true};
  }
  return {Match::Partial, 0, std::nullopt};
}

// Pre: pending is not empty.
Text ReadText(std::string_view pending, const DecodeContext& context) {
  const unsigned char lead = At(pending, 0);
  if (lead < 0x80) return {Match::Complete, 1, lead};
  if (!context.utf8 && context.multibyte != nullptr) {
    return SetText(context.multibyte->Read(pending));
  }
  if (!context.utf8) {
    const char32_t character = context.upper_half[lead - 0x80u];
    if (character == 0) return {Match::Complete, 1, std::nullopt};
    return {Match::Complete, 1, character};
  }
  const platform::Utf8Character read = platform::ReadUtf8(pending);
  switch (read.kind) {
    case platform::Utf8Character::Kind::Whole:
      return {Match::Complete, read.used, read.code_point};
    case platform::Utf8Character::Kind::Incomplete:
      return {Match::Partial, read.used, std::nullopt};
    case platform::Utf8Character::Kind::Invalid:
      break;
    case platform::Utf8Character::Kind::Cut:
      return {Match::Complete, read.used, std::nullopt, true};
  }
  return {Match::Complete, read.used, std::nullopt};
}

// Pre: pending starts with a byte that is not a control byte.
Decoded DecodeText(std::string_view pending, const DecodeContext& context,
                   bool ended) {
  const Text text = ReadText(pending, context);
  if (text.match == Match::Partial) return Wait(pending, ended, Ignored());
  if (text.cut) return Complete(Ignored(), text.used);
  if (!text.character) return Complete(Untypeable(0), text.used);
  return Complete(TypedCharacter(*text.character, 0), text.used);
}

// ESC then a key that is not a sequence: that key with Alt.
// Pre: pending is ESC and at least one byte that is neither ESC nor the
// start of a sequence.
Decoded DecodeAltKey(std::string_view pending, const DecodeContext& context,
                     bool ended) {
  const unsigned char byte = At(pending, 1);
  if (IsControl(byte)) return Complete(KeyInput(ControlKey(byte, kAlt)), 2);
  const Text text = ReadText(pending.substr(1), context);
  if (text.match == Match::Partial) return Wait(pending, ended, Ignored());
  if (text.cut) return Complete(Ignored(), 1 + text.used);
  // With Alt any character, or none, is a key without a code.
  return Complete(KeyInput({Key::Character, kNoCode, kAlt}), 1 + text.used);
}

// ESC before an event that starts with ESC: Alt on a key (rxvt and the
// protocol's legacy mode send Alt+Up as ESC CSI A). Before anything else
// the first ESC means nothing.
// lone_escape: what the first ESC is when what follows it is no key. A
// reply, mouse report or paste marker takes no Alt, so the ESC before it was
// a key of its own: the Escape key, typed just before the terminal spoke.
Decoded WithAlt(const Decoded& inner, const InputEvent& lone_escape) {
  if (inner.match != Match::Complete) return inner;
  switch (inner.event.kind) {
    case InputEvent::Kind::Key: {
      KeyEvent key = inner.event.key;
      key.mods |= kAlt;
      key.code = kNoCode;
      return Complete(KeyInput(key), inner.used + 1, inner.skip);
    }
    case InputEvent::Kind::Ignored:
      return Complete(Ignored(), inner.used + 1, inner.skip);
    default:
      return Complete(lone_escape, 1);
  }
}

// The key string pending starts with (the first such row), and whether
// pending is the start of a longer one.
struct KeyStringMatch {
  const KeyString* row = nullptr;
  bool prefix = false;
};

KeyStringMatch MatchKeyString(std::string_view pending,
                              std::span<const KeyString> keys) {
  KeyStringMatch match;
  for (const KeyString& row : keys) {
    if (pending.starts_with(row.bytes)) {
      if (match.row == nullptr) match.row = &row;
    } else if (std::string_view(row.bytes).starts_with(pending)) {
      match.prefix = true;
    }
  }
  return match;
}

// A reply to one of our queries that pending starts with, or Partial while
// it may still become one: a CSI with a marker (? > =), a DCS or an OSC
// string. Replies come before the key strings, which could otherwise take a
// reply's first bytes for a key. An APC is no reply of ours, and real keys
// are sent as one (ESC _ A ESC \).
// Pre: pending starts with ESC.
std::optional<Decoded> DecodeReply(std::string_view pending, bool ended) {
  if (pending.size() < 2) return std::nullopt;
  const unsigned char next = At(pending, 1);
  Decoded decoded;
  if (next == '[' && pending.size() > 2 &&
      std::string_view("?>=").find(pending[2]) != std::string_view::npos) {
    decoded = DecodeSequence(pending, Intro::Csi, 2, ended);
  } else if (next == 'P' || next == ']') {
    decoded = DecodeString(pending, ended);
  } else {
    return std::nullopt;
  }
  if (decoded.match == Match::Partial ||
      decoded.event.kind == InputEvent::Kind::Reply) {
    return decoded;
  }
  return std::nullopt;
}

// Pre: pending starts with ESC. alt_prefix: whether the ESC may be Alt on
// the key after it; only one ESC can be, so the inner one of ESC ESC is not.
Decoded DecodeEscape(std::string_view pending, const DecodeContext& context,
                     bool ended, bool alt_prefix) {
  // Alone, an ESC is the Escape key in every reporting mode: a terminal
  // that answered the keyboard protocol's query may still not act on the
  // push (a proxy forwards the query to the terminal behind it).
  const InputEvent lone_escape = KeyInput(WithCode(Key::Escape, 0));
  if (const std::optional<Decoded> reply = DecodeReply(pending, ended)) {
    return *reply;
  }
  const KeyStringMatch named = MatchKeyString(pending, context.keys);
  if (named.row != nullptr) {
    return Complete(RowKey(named.row->key, 0), named.row->bytes.size());
  }
  if (named.prefix && !ended) return Partial();
  if (pending.size() == 1) return Wait(pending, ended, lone_escape);
  const unsigned char next = At(pending, 1);
  if (next == '[') {
    // The Linux console's F1 to F5, whose second [ a plain CSI would take
    // for its final byte.
    if (pending.size() > 2 && At(pending, 2) == '[') {
      return DecodeLinuxKey(pending, ended);
    }
    return DecodeSequence(pending, Intro::Csi, 2, ended);
  }
  if (next == 'O') return DecodeSequence(pending, Intro::Ss3, 2, ended);
  if (kStringIntroducers.find(static_cast<char>(next)) !=
      std::string_view::npos) {
    return DecodeString(pending, ended);
  }
  if (!alt_prefix) return Complete(lone_escape, 1);
  if (next == kEsc) {
    return WithAlt(DecodeEscape(pending.substr(1), context, ended, false),
                   lone_escape);
  }
  return DecodeAltKey(pending, context, ended);
}

// A reply to our query inside a paste: the terminal answered while the
// paste came in. Partial while it may still become one; otherwise the ESC
// is dropped like any control byte of the paste.
// Pre: pending starts with ESC and a byte that begins no paste end marker.
Decoded ReplyInPaste(std::string_view pending, bool ended) {
  const unsigned char next = At(pending, 1);
  if (next != '[' && next != 'P') return Complete(Ignored(), 1);
  const Decoded decoded = next == '['
                              ? DecodeSequence(pending, Intro::Csi, 2, ended)
                              : DecodeString(pending, ended);
  if (decoded.match == Match::Partial) return decoded;
  if (decoded.event.kind == InputEvent::Kind::Reply &&
      decoded.skip == Skip::Nothing) {
    return decoded;
  }
  return Complete(Ignored(), 1);
}

Decoded DecodePaste(std::string_view pending, const DecodeContext& context,
                    bool ended) {
  const unsigned char byte = At(pending, 0);
  if (byte == kEsc) {
    const std::size_t length = std::min(pending.size(), kPasteEnd.size());
    if (pending.substr(0, length) == kPasteEnd.substr(0, length)) {
      if (length == kPasteEnd.size()) {
        return Complete(OfKind(InputEvent::Kind::PasteEnd), length);
      }
      // The wait for the rest of the marker never makes a key: the ESC is
      // dropped like any control byte of the paste.
      if (!ended) return Partial();
    } else if (context.answer_due) {
      return ReplyInPaste(pending, ended);
    }
    return Complete(Ignored(), 1);
  }
  if (IsControl(byte)) return Complete(Ignored(), 1);
  return DecodeText(pending, context, ended);
}

// Decoding with nothing left to skip.
Decoded DecodeFresh(std::string_view pending, const DecodeContext& context,
                    bool ended) {
  const unsigned char byte = At(pending, 0);
  // Printable ASCII, the bulk of any paste, is its own code page byte.
  if (byte >= 0x20 && byte < 0x7F) {
    return Complete(KeyInput({Key::Character, byte}), 1);
  }
  if (context.in_paste) return DecodePaste(pending, context, ended);
  if (byte == kEsc) return DecodeEscape(pending, context, ended, true);
  if (byte == 0x08 && context.bare_08_is_ctrl_backspace) {
    return Complete(KeyInput(WithCode(Key::Backspace, kCtrl)), 1);
  }
  if (IsControl(byte)) return Complete(KeyInput(ControlKey(byte, 0)), 1);
  return DecodeText(pending, context, ended);
}

// The rest of an over-long sequence, up to and including its final byte.
Decoded SkipSequenceTail(std::string_view pending, const DecodeContext& context,
                         bool ended) {
  const std::size_t limit = std::min(pending.size(), kMaxSequence);
  for (std::size_t i = 0; i < limit; ++i) {
    const unsigned char byte = At(pending, i);
    if (IsFinal(byte)) return Complete(Ignored(), i + 1);
    if (!IsParameter(byte) && !IsIntermediate(byte)) {
      if (i > 0) return Complete(Ignored(), i);
      return DecodeFresh(pending, context, ended);
    }
  }
  if (pending.size() >= kMaxSequence) {
    return Complete(Ignored(), kMaxSequence, Skip::SequenceTail);
  }
  // A pause inside a sequence means it is broken: what follows is new.
  if (ended) return Complete(Ignored(), pending.size());
  return Partial(Skip::SequenceTail);
}

// The rest of an over-long string, up to and including its terminator.
Decoded SkipStringTail(std::string_view pending, const DecodeContext& context,
                       bool ended) {
  const StringEnd end = ScanString(pending, 0);
  switch (end.kind) {
    case StringEnd::Kind::Terminated:
      return Complete(Ignored(), end.end);
    case StringEnd::Kind::Cut:
      if (end.end > 0) return Complete(Ignored(), end.end);
      return DecodeFresh(pending, context, ended);
    case StringEnd::Kind::TooLong:
      return Complete(Ignored(), kMaxString, Skip::StringTail);
    case StringEnd::Kind::Open:
      break;
  }
  if (ended) return Complete(Ignored(), pending.size());
  return Partial(Skip::StringTail);
}

}  // namespace

bool ContinuesEscape(char byte) {
  return byte == '[' || byte == 'O' ||
         kStringIntroducers.find(byte) != std::string_view::npos;
}

Decoded Decode(std::string_view pending, const DecodeContext& context,
               bool ended) {
  if (pending.empty()) return {Match::None, {}, 0, context.skip};
  switch (context.skip) {
    case Skip::SequenceTail:
      return SkipSequenceTail(pending, context, ended);
    case Skip::StringTail:
      return SkipStringTail(pending, context, ended);
    case Skip::Nothing:
      break;
  }
  return DecodeFresh(pending, context, ended);
}

}  // namespace terminal
