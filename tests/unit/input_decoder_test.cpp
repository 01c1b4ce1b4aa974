#include "terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/charset.h"

namespace terminal {
namespace {

using namespace std::string_view_literals;
using Kind = InputEvent::Kind;
using Action = MouseEvent::Action;
using Events = std::vector<InputEvent>;

InputEvent K(Key key, int code = kNoCode, Modifiers mods = 0) {
  InputEvent event;
  event.kind = Kind::Key;
  event.key = {key, code, mods};
  return event;
}

InputEvent Ch(int code, Modifiers mods = 0) {
  return K(Key::Character, code, mods);
}

// Alt with anything gives no code.
InputEvent Alt(Key key, Modifiers more = 0) {
  return K(key, kNoCode, static_cast<Modifiers>(kAlt | more));
}

InputEvent F(int number, Modifiers mods = 0) {
  InputEvent event = K(Key::Function, kNoCode, mods);
  event.key.function = static_cast<std::uint8_t>(number);
  return event;
}

InputEvent Of(Kind kind) {
  InputEvent event;
  event.kind = kind;
  return event;
}

InputEvent Click(Action action, int button, int row, int column,
                 Modifiers mods = 0) {
  InputEvent event = Of(Kind::Mouse);
  event.mouse = {action, button, row, column, mods};
  return event;
}

InputEvent R(Reply::Kind kind, int mode = 0, int value = 0) {
  InputEvent event = Of(Kind::Reply);
  event.reply = {kind, mode, value};
  return event;
}

const InputEvent kIgnored = Of(Kind::Ignored);
// A character code page 437 lacks, or bytes that are no character.
const InputEvent kNoCharacter = Ch(kUntypeable);

// Drives the decoder the way the terminal shell does: bytes arrive in
// pieces, every whole event is taken at once, and the context follows the
// paste markers and the skip state.
class Feeder {
 public:
  explicit Feeder(DecodeContext context = {}) : context_(context) {}

  // Appends bytes and decodes every event they complete.
  void Add(std::string_view bytes) {
    pending_.append(bytes);
    Run(false);
  }

  // The wait for more bytes ran out: the decoder decides on what is left.
  void TimeOut() { Run(true); }

  const Events& events() const { return events_; }

 private:
  void Run(bool timed_out) {
    for (;;) {
      const std::string_view rest = std::string_view(pending_).substr(offset_);
      const Decoded decoded = Decode(rest, context_, timed_out);
      context_.skip = decoded.skip;
      if (decoded.match != Match::Complete) {
        EXPECT_FALSE(timed_out && decoded.match == Match::Partial);
        return;
      }
      if (decoded.used == 0 || decoded.used > rest.size()) {
        ADD_FAILURE() << "used " << decoded.used << " of " << rest.size();
        offset_ = pending_.size();
        return;
      }
      offset_ += decoded.used;
      events_.push_back(decoded.event);
      if (decoded.event.kind == Kind::PasteBegin) context_.in_paste = true;
      if (decoded.event.kind == Kind::PasteEnd) context_.in_paste = false;
    }
  }

  DecodeContext context_;
  std::string pending_;
  std::size_t offset_ = 0;
  Events events_;
};

Events DecodeAll(std::string_view bytes, DecodeContext context = {}) {
  Feeder feeder(context);
  feeder.Add(bytes);
  return feeder.events();
}

Events DecodeAllThenTimeOut(std::string_view bytes,
                            DecodeContext context = {}) {
  Feeder feeder(context);
  feeder.Add(bytes);
  feeder.TimeOut();
  return feeder.events();
}

struct Case {
  std::string_view in;
  Events out;
};

void ExpectDecodes(const std::vector<Case>& cases, DecodeContext context = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(DecodeAll(c.in, context), c.out);
  }
}

TEST(DecodeLegacy, CursorAndEditingKeysOfEachTerminal) {
  ExpectDecodes({
      // xterm, VTE, normal cursor mode
      {"\x1b[A", {K(Key::Up)}},
      {"\x1b[B", {K(Key::Down)}},
      {"\x1b[C", {K(Key::Right)}},
      {"\x1b[D", {K(Key::Left)}},
      {"\x1b[H", {K(Key::Home)}},
      {"\x1b[F", {K(Key::End)}},
      // application cursor mode
      {"\x1bOA", {K(Key::Up)}},
      {"\x1bOB", {K(Key::Down)}},
      {"\x1bOC", {K(Key::Right)}},
      {"\x1bOD", {K(Key::Left)}},
      {"\x1bOH", {K(Key::Home)}},
      {"\x1bOF", {K(Key::End)}},
      // tmux, GNU screen, the Linux console
      {"\x1b[1~", {K(Key::Home)}},
      {"\x1b[4~", {K(Key::End)}},
      {"\x1b[2~", {K(Key::Insert)}},
      {"\x1b[3~", {K(Key::Delete, 127)}},
      {"\x1b[5~", {K(Key::PageUp)}},
      {"\x1b[6~", {K(Key::PageDown)}},
      {"\x1b[G", {K(Key::Other)}},  // keypad 5
      {"\x1b[E", {K(Key::Other)}},
      {"\x1bOE", {K(Key::Other)}},
      // rxvt
      {"\x1b[7~", {K(Key::Home)}},
      {"\x1b[8~", {K(Key::End)}},
      {"\x1b[a", {K(Key::Up, kNoCode, kShift)}},
      {"\x1b[b", {K(Key::Down, kNoCode, kShift)}},
      {"\x1b[c", {K(Key::Right, kNoCode, kShift)}},
      {"\x1b[d", {K(Key::Left, kNoCode, kShift)}},
      {"\x1bOa", {K(Key::Up, kNoCode, kCtrl)}},
      {"\x1bOb", {K(Key::Down, kNoCode, kCtrl)}},
      {"\x1bOc", {K(Key::Right, kNoCode, kCtrl)}},
      {"\x1bOd", {K(Key::Left, kNoCode, kCtrl)}},
      {"\x1b[7$", {K(Key::Home, kNoCode, kShift)}},
      // rxvt's $ ends only a lone number: with a sub-parameter it is an
      // intermediate, and the y after it ends a reply, never typed
      {"\x1b[1:2$y", {R(Reply::Kind::ModeReport, 1, 0)}},
      {"\x1b[8^", {K(Key::End, kNoCode, kCtrl)}},
      {"\x1b[2@", {K(Key::Insert, kNoCode, kCtrl | kShift)}},
      {"\x1b[3$", {K(Key::Delete, 127, kShift)}},
      {"\x1b[3^", {K(Key::Delete, 127, kCtrl)}},
      {"\x1b[6$", {K(Key::PageDown, kNoCode, kShift)}},
      // rxvt's $ final does not wait for more: the next byte is a key
      {"\x1b[5$y", {K(Key::PageUp, kNoCode, kShift), Ch('y')}},
      // xterm modifiers: 1 + Shift 1 + Alt 2 + Ctrl 4, Meta 8 as Alt
      {"\x1b[1;2C", {K(Key::Right, kNoCode, kShift)}},
      {"\x1b[1;5D", {K(Key::Left, kNoCode, kCtrl)}},
      {"\x1b[1;3A", {Alt(Key::Up)}},
      {"\x1b[1;6A", {K(Key::Up, kNoCode, kCtrl | kShift)}},
      {"\x1b[1;8B", {Alt(Key::Down, kCtrl | kShift)}},
      {"\x1b[1;9B", {Alt(Key::Down)}},
      {"\x1b[1;5H", {K(Key::Home, kNoCode, kCtrl)}},
      {"\x1b[1;2F", {K(Key::End, kNoCode, kShift)}},
      {"\x1b[;5C", {K(Key::Right, kNoCode, kCtrl)}},
      {"\x1bO5C", {K(Key::Right, kNoCode, kCtrl)}},  // old SS3 form
      {"\x1b[1;5E", {K(Key::Other, kNoCode, kCtrl)}},
      {"\x1b[2;2~", {K(Key::Insert, kNoCode, kShift)}},
      {"\x1b[2;5~", {K(Key::Insert, kNoCode, kCtrl)}},
      {"\x1b[3;2~", {K(Key::Delete, 127, kShift)}},
      {"\x1b[3;5~", {K(Key::Delete, 127, kCtrl)}},
      {"\x1b[3;3~", {Alt(Key::Delete)}},
      {"\x1b[5;5~", {K(Key::PageUp, kNoCode, kCtrl)}},
      {"\x1b[6;2~", {K(Key::PageDown, kNoCode, kShift)}},
      // Shift+Tab; ESC TAB is Alt+Tab but where TERM's entry names it
      // Shift+Tab (the Linux console's)
      {"\x1b[Z", {K(Key::Tab, kNoCode, kShift)}},
      {"\x1b\t", {Alt(Key::Tab)}},
  });
}

TEST(DecodeLegacy, FunctionKeys) {
  ExpectDecodes({
      {"\x1bOP", {F(1)}},
      {"\x1bOQ", {F(2)}},
      {"\x1bOR", {F(3)}},
      {"\x1bOS", {F(4)}},
      {"\x1b[P", {F(1)}},
      {"\x1b[Q", {F(2)}},
      {"\x1b[13~", {F(3)}},
      {"\x1b[S", {F(4)}},
      {"\x1b[15~", {F(5)}},
      {"\x1b[17~", {F(6)}},
      {"\x1b[18~", {F(7)}},
      {"\x1b[19~", {F(8)}},
      {"\x1b[20~", {F(9)}},
      {"\x1b[21~", {F(10)}},
      {"\x1b[23~", {F(11)}},
      {"\x1b[24~", {F(12)}},
      {"\x1b[1;2P", {F(1, kShift)}},
      {"\x1b[1;5P", {F(1, kCtrl)}},
      {"\x1b[1;3S", {F(4, kAlt)}},
      {"\x1b[15;5~", {F(5, kCtrl)}},
      {"\x1b[24;2~", {F(12, kShift)}},
      // rxvt
      {"\x1b[11~", {F(1)}},
      {"\x1b[12~", {F(2)}},
      {"\x1b[14~", {F(4)}},
      {"\x1b[15^", {F(5, kCtrl)}},
      {"\x1b[23$", {F(11, kShift)}},
      // the Linux console, matched before a plain CSI ends at the second [
      {"\x1b[[A", {F(1)}},
      {"\x1b[[B", {F(2)}},
      {"\x1b[[C", {F(3)}},
      {"\x1b[[D", {F(4)}},
      {"\x1b[[E", {F(5)}},
      {"\x1b[[Ex", {F(5), Ch('x')}},
      {"\x1b[25~", {K(Key::Other)}},  // its F13 = Shift+F3
      {"\x1b[34~", {K(Key::Other)}},
  });
}

TEST(DecodeLegacy, KeypadInApplicationMode) {
  constexpr std::string_view kFinals = "jklmnopqrstuvwxyX";
  constexpr std::string_view kCharacters = "*+,-./0123456789=";
  for (std::size_t i = 0; i < kFinals.size(); ++i) {
    const std::string in = std::string("\x1bO") + kFinals[i];
    SCOPED_TRACE(in);
    EXPECT_EQ(DecodeAll(in), Events{Ch(kCharacters[i])});
  }
  ExpectDecodes({
      {"\x1bOM", {K(Key::Enter, 13)}},
      {"\x1bO5M", {K(Key::Enter, 10, kCtrl)}},
      {"\x1bOI", {K(Key::Tab)}},
  });
}

TEST(DecodeControlBytes, EachControlByteIsAKey) {
  ExpectDecodes({
      {"\r", {K(Key::Enter, 13)}},
      {"\t", {K(Key::Tab)}},
      {"\x7f", {K(Key::Backspace, 8)}},
      {"\x08", {Ch(8, kCtrl)}},  // Ctrl+H, and Ctrl+Backspace of old
      {"\n", {Ch(10, kCtrl)}},
      {"\x00"sv, {Ch(0, kCtrl)}},
      {"\x1c", {Ch(28, kCtrl)}},
      {"\x1d", {Ch(29, kCtrl)}},
      {"\x1e", {Ch(30, kCtrl)}},
      {"\x1f", {Ch(31, kCtrl)}},
  });
  for (int byte = 0x01; byte <= 0x1A; ++byte) {
    if (byte == 0x08 || byte == 0x09 || byte == 0x0A || byte == 0x0D) continue;
    SCOPED_TRACE(byte);
    EXPECT_EQ(DecodeAll(std::string(1, static_cast<char>(byte))),
              Events{Ch(byte, kCtrl)});
  }
}

TEST(DecodeAltPrefix, EscBeforeAKeyIsAlt) {
  ExpectDecodes({
      {"\x1b"
       "a",
       {Alt(Key::Character)}},
      {"\x1b"
       "A",
       {Alt(Key::Character)}},
      {"\x1b"
       "1",
       {Alt(Key::Character)}},
      {"\x1b ", {Alt(Key::Character)}},
      {"\x1b\\", {Alt(Key::Character)}},
      {"\x1b\x7f", {Alt(Key::Backspace)}},
      {"\x1b\r", {Alt(Key::Enter)}},
      {"\x1b\x01", {Alt(Key::Character, kCtrl)}},
      {"\x1b\x00"sv, {Alt(Key::Character, kCtrl)}},
      {"\x1b\xc3\xa9", {Alt(Key::Character)}},      // é
      {"\x1b\xe2\x82\xac", {Alt(Key::Character)}},  // €, not in the code page
      {"\x1b\x80", {Alt(Key::Character)}},
      {"\x1b"
       "ab",
       {Alt(Key::Character), Ch('b')}},
      // ESC before a whole sequence: urxvt, and the protocol's legacy mode
      {"\x1b\x1b[A", {Alt(Key::Up)}},
      {"\x1b\x1bOB", {Alt(Key::Down)}},
      {"\x1b\x1b[1;5C", {Alt(Key::Right, kCtrl)}},
      {"\x1b\x1b[3~", {Alt(Key::Delete)}},
      {"\x1b\x1b[7$", {Alt(Key::Home, kShift)}},
      {"\x1b\x1b[97;5u", {Alt(Key::Character, kCtrl)}},
      {"\x1b\x1b[[A", {F(1, kAlt)}},
      {"\x1b\x1b\t", {Alt(Key::Escape), K(Key::Tab)}},
      {"\x1b\x1b[99z", {kIgnored}},
      // ESC ESC before a key: Alt+Escape, and the key on its own
      {"\x1b\x1bx", {Alt(Key::Escape), Ch('x')}},
      {"\x1b\x1b\x1b[A", {Alt(Key::Escape), K(Key::Up)}},
      // ESC before what takes no Alt: the ESC was the Escape key, typed
      // just before the terminal replied, reported the mouse or pasted
      {"\x1b\x1b[?1;2c",
       {K(Key::Escape, 27), R(Reply::Kind::PrimaryAttributes)}},
      {"\x1b\x1b[<0;1;1M", {K(Key::Escape, 27), Click(Action::Press, 0, 0, 0)}},
      {"\x1b\x1b[200~a", {K(Key::Escape, 27), Of(Kind::PasteBegin), Ch('a')}},
  });
  DecodeContext latin1;
  latin1.utf8 = false;
  ExpectDecodes({{"\x1b\xe9", {Alt(Key::Character)}}}, latin1);
}

// Keys named by their whole bytes (TERM's entry, PuTTY's habits) are
// matched before the built-in forms, with Alt before them too; a start of
// one waits for the rest even where the built-in forms would end sooner.
TEST(DecodeKeyStrings, MatchedBeforeTheBuiltInForms) {
  const KeyString keys[] = {
      {"\x1b\t", {Key::Tab, kNoCode, kShift}},
      {"\x1bOQ", {Key::Character, '/'}},
      {"\x1b[A", {Key::Up, kNoCode, kCtrl}},
      {"\x1b[3~", {Key::Delete}},
      {"\x1bx1", {Key::Function, kNoCode, 0, 1}},
  };
  DecodeContext context;
  context.keys = keys;
  ExpectDecodes(
      {
          {"\x1b\t", {K(Key::Tab, kNoCode, kShift)}},
          {"\x1bOQ", {Ch('/')}},
          {"\x1b[A", {K(Key::Up, kNoCode, kCtrl)}},
          {"\x1b[3~", {K(Key::Delete, 127)}},  // the row's key gets its code
          {"\x1b\x1b\t", {Alt(Key::Tab, kShift)}},
          {"\x1bx1", {F(1)}},
          {"\x1bx", {}},  // may still become F1
          {"\x1bxy", {Alt(Key::Character), Ch('y')}},
          {"\x1b[B", {K(Key::Down)}},  // the rest as ever
      },
      context);
  EXPECT_EQ(DecodeAllThenTimeOut("\x1bx", context),
            Events{Alt(Key::Character)});
}

// Under xterm's modifyOtherKeys Ctrl+H comes as CSI 27;5;104~, and the bare
// 0x08 left is Ctrl+Backspace, whose code 127 a digits field discards and
// whose editing does nothing.
TEST(DecodeControlBytes, Bare08UnderModifyOtherKeys) {
  DecodeContext xterm;
  xterm.bare_08_is_ctrl_backspace = true;
  EXPECT_EQ(DecodeAll("\x08", xterm), Events{K(Key::Backspace, 127, kCtrl)});
  EXPECT_EQ(DecodeAll("\x1b[27;5;104~", xterm), Events{Ch(8, kCtrl)});
  EXPECT_EQ(DecodeAll("\x08"), Events{Ch(8, kCtrl)});
}

// Each key of the key table reported by the keyboard protocol (CSI code;m u
// or its own legacy-looking forms) with each modifier that matters.
struct ModifiedKey {
  std::string_view before;  // up to the modifier parameter
  std::string_view after;   // after it
  Key key;
  int codes[5];  // plain, Shift, Ctrl, Alt, Ctrl+Shift
};

constexpr Modifiers kModifierCases[] = {0, kShift, kCtrl, kAlt, kCtrl | kShift};

constexpr ModifiedKey kModifiedKeys[] = {
    {"\x1b[97;", "u", Key::Character, {'a', 'A', 1, kNoCode, 1}},
    {"\x1b[122;", "u", Key::Character, {'z', 'Z', 26, kNoCode, 26}},
    {"\x1b[105;", "u", Key::Character, {'i', 'I', 9, kNoCode, 9}},
    {"\x1b[104;", "u", Key::Character, {'h', 'H', 8, kNoCode, 8}},
    {"\x1b[106;", "u", Key::Character, {'j', 'J', 10, kNoCode, 10}},
    {"\x1b[32;", "u", Key::Character, {' ', ' ', 0, kNoCode, 0}},
    {"\x1b[49;", "u", Key::Character, {'1', '1', kNoCode, kNoCode, kNoCode}},
    {"\x1b[13;", "u", Key::Enter, {13, 13, 10, kNoCode, 10}},
    {"\x1b[57414;", "u", Key::Enter, {13, 13, 10, kNoCode, 10}},
    {"\x1b[27;", "u", Key::Escape, {27, 27, 27, kNoCode, 27}},
    {"\x1b[127;", "u", Key::Backspace, {8, 8, 127, kNoCode, 127}},
    {"\x1b[9;", "u", Key::Tab, {kNoCode, kNoCode, kNoCode, kNoCode, kNoCode}},
    {"\x1b[3;", "~", Key::Delete, {127, 127, 127, kNoCode, 127}},
    {"\x1b[57426;", "u", Key::Delete, {127, 127, 127, kNoCode, 127}},
    {"\x1b[2;",
     "~",
     Key::Insert,
     {kNoCode, kNoCode, kNoCode, kNoCode, kNoCode}},
    {"\x1b[1;", "A", Key::Up, {kNoCode, kNoCode, kNoCode, kNoCode, kNoCode}},
    {"\x1b[1;", "D", Key::Left, {kNoCode, kNoCode, kNoCode, kNoCode, kNoCode}},
    {"\x1b[1;", "H", Key::Home, {kNoCode, kNoCode, kNoCode, kNoCode, kNoCode}},
    {"\x1b[1;", "F", Key::End, {kNoCode, kNoCode, kNoCode, kNoCode, kNoCode}},
    {"\x1b[5;",
     "~",
     Key::PageUp,
     {kNoCode, kNoCode, kNoCode, kNoCode, kNoCode}},
    {"\x1b[6;",
     "~",
     Key::PageDown,
     {kNoCode, kNoCode, kNoCode, kNoCode, kNoCode}},
    {"\x1b[57419;",
     "u",
     Key::Up,
     {kNoCode, kNoCode, kNoCode, kNoCode, kNoCode}},
};

TEST(DecodeProtocol, EveryKeyWithEachModifier) {
  for (const ModifiedKey& row : kModifiedKeys) {
    for (std::size_t i = 0; i < std::size(kModifierCases); ++i) {
      const Modifiers mods = kModifierCases[i];
      const std::string in = std::string(row.before) +
                             std::to_string(1 + mods) + std::string(row.after);
      SCOPED_TRACE(testing::PrintToString(in));
      EXPECT_EQ(DecodeAll(in), Events{K(row.key, row.codes[i], mods)});
    }
  }
}

TEST(DecodeProtocol, KeysByCode) {
  ExpectDecodes({
      {"\x1b[97u", {Ch('a')}},
      {"\x1b[27u", {K(Key::Escape, 27)}},
      {"\x1b[13u", {K(Key::Enter, 13)}},
      {"\x1b[97;6u", {Ch(1, kCtrl | kShift)}},
      {"\x1b[99;5u", {Ch(3, kCtrl)}},
      {"\x1b[118;5u", {Ch(22, kCtrl)}},
      {"\x1b[120;5u", {Ch(24, kCtrl)}},
      {"\x1b[109;5u", {K(Key::Enter, 13, kCtrl)}},  // Ctrl+M
      {"\x1b[91;5u", {K(Key::Escape, 27, kCtrl)}},  // Ctrl+[
      {"\x1b[92;5u", {Ch(28, kCtrl)}},
      {"\x1b[93;5u", {Ch(29, kCtrl)}},
      {"\x1b[46;5u", {Ch(kNoCode, kCtrl)}},
      {"\x1b[97;7u", {Alt(Key::Character, kCtrl)}},
      {"\x1b[97;4u", {Alt(Key::Character, kShift)}},
      // Super, Hyper and Meta do what Alt does; lock states are no keys
      {"\x1b[97;9u", {Alt(Key::Character)}},
      {"\x1b[97;33u", {Alt(Key::Character)}},
      {"\x1b[97;69u", {Ch(1, kCtrl)}},
      {"\x1b[97;133u", {Ch(1, kCtrl)}},
      {"\x1b[97;65u", {Ch('a')}},
      // characters map to the code page
      {"\x1b[233u", {Ch(0x82)}},       // é
      {"\x1b[8364u", {kNoCharacter}},  // €
      {"\x1b[8594u", {kNoCharacter}},  // → is the picture of Ctrl+Z, not a key
      // keys of the protocol's own
      {"\x1b[57358u", {K(Key::Other)}},                    // Caps Lock
      {"\x1b[57363;5u", {K(Key::Other, kNoCode, kCtrl)}},  // Menu
      {"\x1b[57376u", {K(Key::Other)}},                    // F13
      {"\x1b[57427u", {K(Key::Other)}},                    // keypad Begin
      // not keys
      {"\x1b[0u", {kIgnored}},
      {"\x1b[150u", {kIgnored}},
      {"\x1b[55296u", {kIgnored}},
      {"\x1b[1114112u", {kIgnored}},
      {"\x1b[>1u", {kIgnored}},
  });
}

TEST(DecodeProtocol, KeypadIsTheMainKeys) {
  constexpr std::string_view kCharacters = "0123456789./*-+";
  for (std::size_t i = 0; i < kCharacters.size(); ++i) {
    const std::string in = "\x1b[" + std::to_string(57399 + i) + "u";
    SCOPED_TRACE(in);
    EXPECT_EQ(DecodeAll(in), Events{Ch(kCharacters[i])});
  }
  ExpectDecodes({
      {"\x1b[57415u", {Ch('=')}},
      {"\x1b[57416u", {Ch(',')}},
      {"\x1b[57417u", {K(Key::Left)}},
      {"\x1b[57418u", {K(Key::Right)}},
      {"\x1b[57420u", {K(Key::Down)}},
      {"\x1b[57421u", {K(Key::PageUp)}},
      {"\x1b[57422u", {K(Key::PageDown)}},
      {"\x1b[57423u", {K(Key::Home)}},
      {"\x1b[57424u", {K(Key::End)}},
      {"\x1b[57425;2u", {K(Key::Insert, kNoCode, kShift)}},
      {"\x1b[57399;5u", {Ch(kNoCode, kCtrl)}},
      {"\x1b[57399;3u", {Alt(Key::Character)}},
  });
}

TEST(DecodeModifyOtherKeys, MeansTheSameAsTheProtocol) {
  // The table of protocol reports, in xterm's CSI 27 ; m ; code ~ form.
  for (const ModifiedKey& row : kModifiedKeys) {
    if (row.after != "u") continue;
    const std::string_view code = row.before.substr(2, row.before.size() - 3);
    for (std::size_t i = 0; i < std::size(kModifierCases); ++i) {
      const Modifiers mods = kModifierCases[i];
      const std::string in =
          "\x1b[27;" + std::to_string(1 + mods) + ";" + std::string(code) + "~";
      SCOPED_TRACE(testing::PrintToString(in));
      EXPECT_EQ(DecodeAll(in), Events{K(row.key, row.codes[i], mods)});
    }
  }
  ExpectDecodes({
      {"\x1b[27;2;81~", {Ch('Q', kShift)}},
      {"\x1b[27;5;9~", {K(Key::Tab, kNoCode, kCtrl)}},
      {"\x1b[27;5;13~", {K(Key::Enter, 10, kCtrl)}},
      {"\x1b[27;2;13~", {K(Key::Enter, 13, kShift)}},
      {"\x1b[27;3;97~", {Alt(Key::Character)}},
      {"\x1b[27;6;65~", {Ch(1, kCtrl | kShift)}},
      {"\x1b[27;5;91~", {K(Key::Escape, 27, kCtrl)}},
      {"\x1b[27;5;49~", {Ch(kNoCode, kCtrl)}},
      {"\x1b[27;5~", {kIgnored}},
      {"\x1b[27~", {kIgnored}},
  });
}

TEST(DecodeText, Utf8Characters) {
  ExpectDecodes({
      {"a", {Ch('a')}},
      {" ~", {Ch(' '), Ch('~')}},
      {"\xc3\xa9", {Ch(0x82)}},              // é
      {"\xc3\x87", {Ch(0x80)}},              // Ç
      {"\xe2\x96\x91", {Ch(0xB0)}},          // ░
      {"\xce\xb1", {Ch(0xE0)}},              // α
      {"\xc2\xa0", {Ch(0xFF)}},              // no-break space
      {"\xe2\x82\xac", {kNoCharacter}},      // €
      {"\xf0\x9f\x98\x80", {kNoCharacter}},  // 😀
      {"\xe2\x86\x92", {kNoCharacter}},      // → never becomes Ctrl+Z
      {"\xe2\x8c\x82", {kNoCharacter}},      // ⌂ never becomes Delete
      {"\xe2\x98\xba", {kNoCharacter}},      // ☺ never becomes Ctrl+A
      {"\xc3\xa9"
       "a\xc3\xa9",
       {Ch(0x82), Ch('a'), Ch(0x82)}},
  });
}

// Malformed bytes are keys no field can type, one per maximal invalid
// subpart; a character cut short by a byte that continues no character is a
// fragment whose rest never came, and types nothing.
TEST(DecodeText, InvalidUtf8IsNoCharacterPerMaximalSubpart) {
  ExpectDecodes({
      {"\x80", {kNoCharacter}},
      {"\xbf\x80", {kNoCharacter, kNoCharacter}},
      {"\xc0\xaf", {kNoCharacter, kNoCharacter}},  // overlong /
      {"\xc1\xbf", {kNoCharacter, kNoCharacter}},
      {"\xe0\x80\x80", {kNoCharacter, kNoCharacter, kNoCharacter}},  // overlong
      {"\xe0\x9f\xbf", {kNoCharacter, kNoCharacter, kNoCharacter}},
      {"\xed\xa0\x80",
       {kNoCharacter, kNoCharacter, kNoCharacter}},  // surrogate
      {"\xf0\x8f\xbf\xbf",
       {kNoCharacter, kNoCharacter, kNoCharacter, kNoCharacter}},
      {"\xf4\x90\x80\x80",
       {kNoCharacter, kNoCharacter, kNoCharacter, kNoCharacter}},
      {"\xf5\x80", {kNoCharacter, kNoCharacter}},
      {"\xff", {kNoCharacter}},
      // a cut character is dropped; what cut it is decoded anew
      {"\xe2\x82"
       "a",
       {kIgnored, Ch('a')}},
      {"\xf0\x9f\x98"
       "a",
       {kIgnored, Ch('a')}},
      {"\xc3\xc3\xa9", {kIgnored, Ch(0x82)}},
      {"\xe2\x82\x1b[A", {kIgnored, K(Key::Up)}},
      {"\xe2\x82\r", {kIgnored, K(Key::Enter, 13)}},
      // the largest and smallest of each length are valid
      {"\xf4\x8f\xbf\xbf", {kNoCharacter}},
      {"\xed\x9f\xbf", {kNoCharacter}},
      {"\xee\x80\x80", {kNoCharacter}},
  });
}

TEST(DecodeText, SplitCharacterWaits) {
  for (const std::string_view part : {"\xc3"sv, "\xe2\x96"sv, "\xf0\x9f"sv}) {
    EXPECT_EQ(Decode(part, {}, false).match, Match::Partial);
  }
  Feeder feeder;
  feeder.Add("x\xe2");
  feeder.Add("\x96");
  EXPECT_EQ(feeder.events(), Events{Ch('x')});
  feeder.Add("\x91y");
  EXPECT_EQ(feeder.events(), (Events{Ch('x'), Ch(0xB0), Ch('y')}));
}

TEST(DecodeText, Latin1OutsideAUtf8Locale) {
  DecodeContext latin1;
  latin1.utf8 = false;
  ExpectDecodes(
      {
          {"\xe9", {Ch(0x82)}},      // é
          {"\xc7", {Ch(0x80)}},      // Ç
          {"\xa0", {Ch(0xFF)}},      // no-break space
          {"\xb5", {Ch(0xE6)}},      // µ
          {"\x80", {kNoCharacter}},  // a C1 control
          {"\xc3\xa9",
           {kNoCharacter, kNoCharacter}},  // Ã and ©: not in the page
          {"a\r", {Ch('a'), K(Key::Enter, 13)}},
      },
      latin1);
}

TEST(DecodeText, TheTerminalsOwnOneByteSet) {
  DecodeContext cp437;
  cp437.utf8 = false;
  cp437.upper_half = Charset::Cp437().upper_half();
  ExpectDecodes({{"\xb3", {Ch(0xB3)}}, {"\x82", {Ch(0x82)}}}, cp437);
  DecodeContext latin9;
  latin9.utf8 = false;
  latin9.upper_half =
      CharsetFromIconv("ISO-8859-15").value_or(Charset::Ascii()).upper_half();
  ExpectDecodes(
      {
          {"\xe9", {Ch(0x82)}},      // é
          {"\xa4", {kNoCharacter}},  // €
          {"\xbd", {kNoCharacter}},  // œ
      },
      latin9);
}

Charset FromIconv(const char* codeset) {
  const std::optional<Charset> charset = CharsetFromIconv(codeset);
  EXPECT_TRUE(charset.has_value()) << "iconv cannot convert " << codeset;
  return charset.value_or(Charset::Ascii());
}

// Typed text in the terminal's own set; the charset outlives the context.
DecodeContext InSet(const Charset& charset) {
  DecodeContext context;
  context.utf8 = false;
  context.upper_half = charset.upper_half();
  if (charset.multibyte()) context.multibyte = &charset;
  return context;
}

// Each character read whole: one the page has is typed, one it lacks is
// refused once, and nothing of either is typed as a key of its own (the
// trail byte of 許 is a backslash).
TEST(DecodeText, WholeCharactersOfASetOfSeveralBytes) {
  const Charset big5 = FromIconv("BIG5");
  const Charset gb18030 = FromIconv("GB18030");
  const Charset shift_jis = FromIconv("SHIFT_JIS");
  const Charset euc_jp = FromIconv("EUC-JP");
  const Charset big5_hkscs = FromIconv("BIG5-HKSCS");
  const struct {
    std::string_view name;
    const Charset& charset;
    std::vector<Case> cases;
  } sets[] = {
      {"Big5",
       big5,
       {
           {"\xb3\x5c", {kNoCharacter}},  // 許
           {"a\xb3\x5c"
            "b",
            {Ch('a'), kNoCharacter, Ch('b')}},
           {"\xa1\xd3", {Ch(0xF1)}},  // ±
           {"\xa2\x77", {Ch(0xC4)}},  // ─
           {"\xa3\x5c", {Ch(0xE0)}},  // α
           {"\x1b\xb3\x5c", {Alt(Key::Character)}},
           {"\x1b[200~\xa1\xd3\xb3\x5c\x1b[201~",
            {Of(Kind::PasteBegin), Ch(0xF1), kNoCharacter, Of(Kind::PasteEnd)}},
           // a character iconv's Big5 lacks (user-defined): refused as one
           {"\xfa\x40", {kNoCharacter}},
           {"\xc8\x7e\xa1\xd3", {kNoCharacter, Ch(0xF1)}},
           // a lead byte cut off: dropped, and what cut it decoded anew
           {"\xb3\x1b[A", {kIgnored, K(Key::Up)}},
           {"\xb3\r", {kIgnored, K(Key::Enter, 13)}},
           {"\xb3"
            "0",
            {kIgnored, Ch('0')}},
           {"\xb3\x1b[?62;22c", {kIgnored, R(Reply::Kind::PrimaryAttributes)}},
           // bytes that begin no character of any such set
           {"\x80"
            "a",
            {kNoCharacter, Ch('a')}},
           {"\xff\x40", {kNoCharacter, Ch('@')}},
       }},
      {"GB18030",
       gb18030,
       {
           {"\x81\x30\x87\x35", {Ch(0x80)}},                // Ç, in four bytes
           {"\xd4\x53\xa1\xc0", {kNoCharacter, Ch(0xF1)}},  // 許±
           {"\x81\x30\x81\x1b[A", {kIgnored, K(Key::Up)}},
           {"\x81\x30\xff\x30", {kIgnored, Ch('0')}},
       }},
      {"Shift_JIS",
       shift_jis,
       {
           {"\x81\x7d", {Ch(0xF1)}},      // ±
           {"\x83\x41", {kNoCharacter}},  // ア
           {"\xb1"
            "a",
            {kNoCharacter, Ch('a')}},  // ｱ, in one byte
       }},
      {"Big5-HKSCS",
       big5_hkscs,
       {
           {"\x88\xa7", {Ch(0x88)}},  // ê
           // ê with a macron, one character of two code points
           {"\x88\xa3"
            "a",
            {kNoCharacter, Ch('a')}},
       }},
      {"EUC-JP",
       euc_jp,
       {
           {"\x8f\xaa\xae", {Ch(0x80)}},  // Ç, in three bytes
           {"\x8e\xb1", {kNoCharacter}},  // ｱ
           {"\xa1\xde", {Ch(0xF1)}},      // ±
       }},
  };
  for (const auto& set : sets) {
    SCOPED_TRACE(set.name);
    ASSERT_TRUE(set.charset.multibyte());
    ExpectDecodes(set.cases, InSet(set.charset));
  }
}

TEST(DecodeText, ACharacterSplitAcrossReadsWaitsForItsRest) {
  const Charset big5 = FromIconv("BIG5");
  Feeder feeder(InSet(big5));
  feeder.Add("x\xb3");
  EXPECT_EQ(feeder.events(), Events{Ch('x')});
  feeder.Add("\x5c");
  feeder.Add("\xa1");
  EXPECT_EQ(feeder.events(), (Events{Ch('x'), kNoCharacter}));
  feeder.Add("\xd3");
  EXPECT_EQ(feeder.events(), (Events{Ch('x'), kNoCharacter, Ch(0xF1)}));
  // Its rest never came.
  feeder.Add("\xa1");
  feeder.TimeOut();
  EXPECT_EQ(feeder.events(),
            (Events{Ch('x'), kNoCharacter, Ch(0xF1), kIgnored}));

  const Charset gb18030 = FromIconv("GB18030");
  Feeder bytes(InSet(gb18030));
  for (const char byte : "\x81\x30\x87"sv) {
    bytes.Add(std::string_view(&byte, 1));
    EXPECT_EQ(bytes.events(), Events{});
  }
  bytes.Add("\x35");
  EXPECT_EQ(bytes.events(), Events{Ch(0x80)});
  EXPECT_EQ(DecodeAllThenTimeOut("\x81\x30\x87", InSet(gb18030)),
            Events{kIgnored});
}

TEST(DecodeMouse, SgrReports) {
  ExpectDecodes({
      {"\x1b[<0;10;5M", {Click(Action::Press, 0, 4, 9)}},
      {"\x1b[<32;12;5M", {Click(Action::Motion, 0, 4, 11)}},
      {"\x1b[<0;12;5m", {Click(Action::Release, 0, 4, 11)}},
      {"\x1b[<2;1;1M", {Click(Action::Press, 2, 0, 0)}},
      {"\x1b[<2;1;1m", {Click(Action::Release, 2, 0, 0)}},
      {"\x1b[<1;200;100M", {Click(Action::Press, 1, 99, 199)}},
      {"\x1b[<35;7;8M", {Click(Action::Motion, 3, 7, 6)}},
      {"\x1b[<64;3;3M", {Click(Action::Wheel, 0, 2, 2)}},
      {"\x1b[<65;3;3M", {Click(Action::Wheel, 1, 2, 2)}},
      {"\x1b[<4;1;1M", {Click(Action::Press, 0, 0, 0, kShift)}},
      {"\x1b[<8;1;1M", {Click(Action::Press, 0, 0, 0, kAlt)}},
      {"\x1b[<16;1;1M", {Click(Action::Press, 0, 0, 0, kCtrl)}},
      {"\x1b[<60;1;1M",
       {Click(Action::Motion, 0, 0, 0, kShift | kAlt | kCtrl)}},
      {"\x1b[<0;0;0M", {Click(Action::Press, 0, 0, 0)}},
      {"\x1b[<0;1M", {kIgnored}},
      {"\x1b[<64;1;1m", {kIgnored}},
      {"\x1b[<128;1;1M", {kIgnored}},
      // the old X10 form: three raw bytes of 32 and up follow; a control
      // byte (the ESC of what comes next) cuts it off
      {"\x1b[M !!", {kIgnored}},
      {"\x1b[M\xff\xff\xffx", {kIgnored, Ch('x')}},
      {"\x1b[M\xff\x1b[A", {kIgnored, K(Key::Up)}},
  });
}

TEST(DecodePaste, InsideTheMarkersEverythingIsText) {
  ExpectDecodes({
      {"\x1b[200~", {Of(Kind::PasteBegin)}},
      {"\x1b[200~ab\x1b[201~c",
       {Of(Kind::PasteBegin), Ch('a'), Ch('b'), Of(Kind::PasteEnd), Ch('c')}},
      {"\x1b[200~a\rb\n\t\x7f\x00\x1b[A\x1b[201~"sv,
       {Of(Kind::PasteBegin), Ch('a'), kIgnored, Ch('b'), kIgnored, kIgnored,
        kIgnored, kIgnored, kIgnored, Ch('['), Ch('A'), Of(Kind::PasteEnd)}},
      {"\x1b[200~\xc3\xa9\xe2\x82\xac\x80\x1b[201~",
       {Of(Kind::PasteBegin), Ch(0x82), kNoCharacter, kNoCharacter,
        Of(Kind::PasteEnd)}},
      {"\x1b[200~\x1b[200~\x1b[201~",
       {Of(Kind::PasteBegin), kIgnored, Ch('['), Ch('2'), Ch('0'), Ch('0'),
        Ch('~'), Of(Kind::PasteEnd)}},
      {"\x1b[200~\x1b[202~",
       {Of(Kind::PasteBegin), kIgnored, Ch('['), Ch('2'), Ch('0'), Ch('2'),
        Ch('~')}},
  });
}

TEST(DecodePaste, EndMarkerSplitAcrossReads) {
  for (std::size_t cut = 1; cut < 6; ++cut) {
    const std::string_view marker = "\x1b[201~";
    Feeder feeder;
    feeder.Add("\x1b[200~x");
    feeder.Add(marker.substr(0, cut));
    EXPECT_EQ(feeder.events(), (Events{Of(Kind::PasteBegin), Ch('x')}));
    feeder.Add(marker.substr(cut));
    feeder.Add("y");
    EXPECT_EQ(feeder.events(), (Events{Of(Kind::PasteBegin), Ch('x'),
                                       Of(Kind::PasteEnd), Ch('y')}))
        << cut;
  }
}

TEST(DecodePaste, WaitInsidePasteNeverMakesAKey) {
  DecodeContext paste;
  paste.in_paste = true;
  EXPECT_EQ(Decode("\x1b", paste, false).match, Match::Partial);
  EXPECT_EQ(Decode("\x1b[20", paste, false).match, Match::Partial);
  EXPECT_EQ(DecodeAllThenTimeOut("\x1b", paste), Events{kIgnored});
  EXPECT_EQ(DecodeAllThenTimeOut("\x1b[20", paste),
            (Events{kIgnored, Ch('['), Ch('2'), Ch('0')}));
  EXPECT_EQ(DecodeAllThenTimeOut("\xc3", paste), Events{kIgnored});
}

// The answer to a query of ours may come in the middle of a paste: while one
// is due, a reply there is that answer; otherwise it is pasted text.
TEST(DecodePaste, AReplyDueInsideAPasteIsNoText) {
  DecodeContext due;
  due.answer_due = true;
  const std::string_view in = "\x1b[200~ab\x1b[?1;2cc\x1b[201~";
  EXPECT_EQ(DecodeAll(in, due), (Events{Of(Kind::PasteBegin), Ch('a'), Ch('b'),
                                        R(Reply::Kind::PrimaryAttributes),
                                        Ch('c'), Of(Kind::PasteEnd)}));
  Feeder byte_by_byte(due);
  for (const char byte : in) byte_by_byte.Add(std::string_view(&byte, 1));
  EXPECT_EQ(byte_by_byte.events(), DecodeAll(in, due));
  EXPECT_EQ(DecodeAll(in),
            (Events{Of(Kind::PasteBegin), Ch('a'), Ch('b'), kIgnored, Ch('['),
                    Ch('?'), Ch('1'), Ch(';'), Ch('2'), Ch('c'), Ch('c'),
                    Of(Kind::PasteEnd)}));
  // What only looks like a reply is still dropped and typed as before.
  EXPECT_EQ(DecodeAll("\x1b[200~\x1b[A\x1b[201~", due),
            (Events{Of(Kind::PasteBegin), kIgnored, Ch('['), Ch('A'),
                    Of(Kind::PasteEnd)}));
}

TEST(DecodeReplies, ConsumedAsReplies) {
  ExpectDecodes({
      {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
       {R(Reply::Kind::PrimaryAttributes)}},
      {"\x1b[?1;2c", {R(Reply::Kind::PrimaryAttributes)}},
      {"\x1b[?6c", {R(Reply::Kind::PrimaryAttributes)}},
      {"\x1b[=67;84;101;114;109;1;316c",
       {R(Reply::Kind::PrimaryAttributes, 0, Reply::kSyncterm)}},
      {"\x1b[=67;84;101;114;109c",
       {R(Reply::Kind::PrimaryAttributes, 0, Reply::kSyncterm)}},
      {"\x1b[=67;84;101;114c", {R(Reply::Kind::PrimaryAttributes)}},
      {"\x1b[?67;84;101;114;109c", {R(Reply::Kind::PrimaryAttributes)}},
      {"\x1b[?1u", {R(Reply::Kind::KeyboardFlags, 0, 1)}},
      {"\x1b[?31u", {R(Reply::Kind::KeyboardFlags, 0, 31)}},
      {"\x1b[?0u", {R(Reply::Kind::KeyboardFlags, 0, 0)}},
      {"\x1b[>4;2m", {R(Reply::Kind::ModifyOtherKeys, 0, 2)}},
      {"\x1b[>4;1m", {R(Reply::Kind::ModifyOtherKeys, 0, 1)}},
      {"\x1b[>4m", {R(Reply::Kind::ModifyOtherKeys, 0, 0)}},
      {"\x1b[>1;2m", {R(Reply::Kind::Other)}},
      {"\x1b[?2026;0$y", {R(Reply::Kind::ModeReport, 2026, 0)}},
      {"\x1b[?2026;2$y", {R(Reply::Kind::ModeReport, 2026, 2)}},
      {"\x1b[?1036;1$y", {R(Reply::Kind::ModeReport, 1036, 1)}},
      {"\x1b[4;2$y", {R(Reply::Kind::ModeReport, 4, 2)}},
      {"\x1b[>84;0;0c", {R(Reply::Kind::SecondaryAttributes, 84, 0)}},
      {"\x1b[>0;136;0c", {R(Reply::Kind::SecondaryAttributes, 0, 136)}},
      {"\x1bP>|XTerm(379)\x1b\\",
       {R(Reply::Kind::TerminalName, 0, Reply::kXterm)}},
      {"\x1bP>|tmux 3.3a\x1b\\",
       {R(Reply::Kind::TerminalName, 0, Reply::kTmux)}},
      {"\x1bP>|foot(1.16)\x1b\\",
       {R(Reply::Kind::TerminalName, 0, Reply::kOtherTerminal)}},
      {"\x1b]11;rgb:0000/0000/0000\x07", {R(Reply::Kind::Other)}},
      {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\", {R(Reply::Kind::Other)}},
      {"\x1b]0;t\xc3\xa9\r\x07", {R(Reply::Kind::Other)}},
      {"\x1b_Gi=1;OK\x1b\\", {R(Reply::Kind::Other)}},
      {"\x1b^pm\x1b\\", {R(Reply::Kind::Other)}},
      {"\x1bXsos\x1b\\", {R(Reply::Kind::Other)}},
      {"\x1b[?1;2ca", {R(Reply::Kind::PrimaryAttributes), Ch('a')}},
      // focus reports
      {"\x1b[I", {kIgnored}},
      {"\x1b[O", {kIgnored}},
  });
}

TEST(DecodeMalformed, UnknownSequencesAreIgnoredWhole) {
  ExpectDecodes({
      {"\x1b[99z", {kIgnored}},
      {"\x1b[99~", {kIgnored}},
      {"\x1b[2;5A", {kIgnored}},  // a first parameter other than 1
      {"\x1b[?25h", {kIgnored}},
      {"\x1b[2 q", {kIgnored}},
      {"\x1b[1 ;2A", {kIgnored}},  // a parameter after an intermediate
      {"\x1b[1?A", {kIgnored}},    // a marker not first
      {"\x1b[1$$y", {K(Key::Home, kNoCode, kShift), Ch('$'), Ch('y')}},
      {"\x1b[200$", {kIgnored}},  // paste markers only end in ~
      {"\x1b[3;5$~", {kIgnored}},
      {"\x1b[[Z", {kIgnored}},
      {"\x1bOz", {kIgnored}},
      {"\x1bO~", {kIgnored}},
      {"\x1b[M", {}},  // waits for its three bytes
  });
}

TEST(DecodeMalformed, AByteOutsideASequenceCutsItOff) {
  ExpectDecodes({
      {"\x1b[1;2\x01", {kIgnored, Ch(1, kCtrl)}},
      {"\x1b[1;5\x1b[B", {kIgnored, K(Key::Down)}},
      {"\x1b[\x1b[B", {kIgnored, K(Key::Down)}},
      {"\x1b[\xc3\xa9", {kIgnored, Ch(0x82)}},
      {"\x1bO\x7f", {kIgnored, K(Key::Backspace, 8)}},
      {"\x1b[[\x7f", {kIgnored, K(Key::Backspace, 8)}},
      {"\x1bPab\x1b[A", {kIgnored, K(Key::Up)}},
      {"\x1b]0;x\x1bx", {kIgnored, Alt(Key::Character)}},
  });
}

// True when events are some Ignored ones and then the given tail.
void ExpectIgnoredThen(const Events& events, const Events& tail) {
  ASSERT_GE(events.size(), tail.size() + 2);
  for (std::size_t i = 0; i + tail.size() < events.size(); ++i) {
    EXPECT_EQ(events[i], kIgnored) << i;
  }
  EXPECT_EQ(Events(events.end() - static_cast<std::ptrdiff_t>(tail.size()),
                   events.end()),
            tail);
}

TEST(DecodeMalformed, OverLongSequenceTailIsNeverTyped) {
  ExpectIgnoredThen(DecodeAll("\x1b[" + std::string(100, '1') + "Ax"),
                    {Ch('x')});
  std::string many;
  for (int i = 0; i < 200; ++i) many += "1;";
  ExpectIgnoredThen(DecodeAll("\x1b[" + many + "~x"), {Ch('x')});
  // The tail ends at a byte that cannot be in a sequence, too.
  ExpectIgnoredThen(DecodeAll("\x1b[" + std::string(100, '2') + "\x1b[A"),
                    {K(Key::Up)});
  ExpectIgnoredThen(DecodeAll("\x1b\x1b[" + std::string(100, '2') + "A\x1b[B"),
                    {K(Key::Down)});
  // The cut comes as soon as the length is reached, not at the end.
  const Decoded cut = Decode("\x1b[" + std::string(200, '1'), {}, false);
  EXPECT_EQ(cut.match, Match::Complete);
  EXPECT_EQ(cut.event, kIgnored);
  EXPECT_LT(cut.used, 200u);
  EXPECT_EQ(cut.skip, Skip::SequenceTail);
}

TEST(DecodeMalformed, OverLongStringTailIsNeverTyped) {
  ExpectIgnoredThen(DecodeAll("\x1b]" + std::string(5000, 'a') + "\x07x"),
                    {Ch('x')});
  ExpectIgnoredThen(DecodeAll("\x1bP" + std::string(9000, 'b') + "\x1b\\y"),
                    {Ch('y')});
  ExpectIgnoredThen(DecodeAll("\x1b_" + std::string(9000, 'b') + "\x1b[A"),
                    {K(Key::Up)});
  // A terminator split across the cut: ESC as the last byte in, \ after.
  for (std::size_t length = 4090; length < 4100; ++length) {
    const std::string in = "\x1bP" + std::string(length, 'c') + "\x1b\\z";
    const Events events = DecodeAll(in);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Ch('z')) << length;
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
      EXPECT_NE(events[i].kind, Kind::Key) << length;
    }
  }
}

// Ended: the round trip's answer came next, or the wait ran out. A lone
// ESC is the Escape key in every reporting mode; every fragment is dropped.
TEST(DecodeEnded, WhatIsPendingIsDecided) {
  const struct {
    std::string_view in;
    DecodeContext context;
    Events out;
  } cases[] = {
      {"\x1b", {}, {K(Key::Escape, 27)}},
      {"a\x1b", {}, {Ch('a'), K(Key::Escape, 27)}},
      {"\x1b\x1b", {}, {Alt(Key::Escape)}},  // never a plain Escape
      {"\x1b\x1b\x1b", {}, {Alt(Key::Escape), K(Key::Escape, 27)}},
      {"\x1b[", {}, {kIgnored}},
      {"\x1b[1;5", {}, {kIgnored}},
      {"\x1bO", {}, {kIgnored}},
      {"\x1b[[", {}, {kIgnored}},
      {"\x1b\x1b[1", {}, {kIgnored}},
      {"\x1b[M!", {}, {kIgnored}},
      {"\x1bP abc", {}, {kIgnored}},
      {"\x1b]0;x\x1b", {}, {kIgnored}},
      {"\xc3", {}, {kIgnored}},
      {"\xf0\x9f\x98", {}, {kIgnored}},
      {"\x1b\xc3", {}, {kIgnored}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    // Without the wait running out, the last event is still undecided.
    EXPECT_LT(DecodeAll(c.in, c.context).size(), c.out.size());
    EXPECT_EQ(DecodeAllThenTimeOut(c.in, c.context), c.out);
  }
}

TEST(DecodeEnded, PauseInsideAnOverLongTailEndsIt) {
  Feeder feeder;
  feeder.Add("\x1b[" + std::string(70, '1'));
  feeder.TimeOut();
  feeder.Add("1x");
  ASSERT_EQ(feeder.events().size(), 4u);
  EXPECT_EQ(feeder.events()[2], Ch('1'));
  EXPECT_EQ(feeder.events()[3], Ch('x'));
}

TEST(DecodeEnded, OnlyPartialResultsDependOnIt) {
  for (const std::string_view in : {"\x1b[A"sv,
                                    "\x1b"
                                    "a"sv,
                                    "\x1b\x1bx"sv, "\xc3\xa9"sv, "x"sv}) {
    const Decoded waited = Decode(in, {}, false);
    const Decoded timed = Decode(in, {}, true);
    EXPECT_EQ(waited.event, timed.event);
    EXPECT_EQ(waited.used, timed.used);
  }
  EXPECT_EQ(Decode("", {}, true).match, Match::None);
}

// Every family of input at once, with no wait left to decide at its end.
constexpr std::string_view kMixedInput =
    "ab\xc3\xa9\r\t\x7f\x08\n\x01\x1a\x1c\x00 z"
    "\x1b[A\x1bOB\x1b[1;5C\x1b[3~\x1b[3;5~\x1b[7$\x1b[8^\x1b[2@\x1b[a\x1bOd"
    "\x1b[[A\x1b[[E\x1b[15~\x1b[13~\x1bOP\x1b[1;2P\x1b[Z\x1b\t"
    "\x1bOp\x1bOM\x1b"
    "a\x1b\x7f\x1b\x01\x1b\xc3\xa9\x1b\x1b[A\x1b\x1bx"
    "\x1b[97;5u\x1b[105;5u\x1b[13;5u\x1b[127;5u\x1b[27u\x1b[57399u"
    "\x1b[57414;5u\x1b[27;2;81~\x1b[27;5;9~\x1b[27;3;97~"
    "\xe2\x82\xac\xf0\x9f\x98\x80\x80\xe0\x80\xed\xa0\x80\xf4\x90"
    "\x1b[<0;10;5M\x1b[<32;12;5M\x1b[<0;12;5m\x1b[<64;3;3M\x1b[M !!"
    "\x1b[200~pa\xc3\xa9\r\n\x1b\x1b[A\x1b[20x\x1b[201~"
    "\x1b[?1;2c\x1b[?1u\x1b[>4;2m\x1b[?2026;1$y\x1b[>84;0;0c"
    "\x1bP>|XTerm(379)\x1b\\\x1b]11;rgb:0/0/0\x07\x1b_x\x1b\\\x1b[I\x1b[O"
    "\x1b[99z\x1b[1;2\x01\x1bPab\x1b[B\x1b[\xc3\xa9\x1b\x1b[?6c\x1b[B"sv;

// The same with sequences and strings too long to be real.
std::string LongMixedInput() {
  std::string in(kMixedInput);
  in += "\x1b[" + std::string(150, '7') + "~";
  in += "\x1b]" + std::string(4100, 'o') + "\x1b\\";
  in += "\x1bP" + std::string(4093, 'p') + "\x1b\\";
  in += "\x1b[" + std::string(80, ';') + "\x1b[C";
  in += kMixedInput;
  return in;
}

Events FeedInPieces(std::string_view in, std::vector<std::size_t> cuts,
                    DecodeContext context = {}) {
  std::sort(cuts.begin(), cuts.end());
  Feeder feeder(context);
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    feeder.Add(in.substr(from, cut - from));
    from = cut;
  }
  feeder.Add(in.substr(from));
  return feeder.events();
}

// One byte a read: every prefix of every event meets the decoder, so this
// covers each single cut at once.
Events FeedByteByByte(std::string_view in, DecodeContext context = {}) {
  Feeder feeder(context);
  for (const char byte : in) feeder.Add(std::string_view(&byte, 1));
  return feeder.events();
}

// A reply is read as the reply before any key string is tried, also one
// byte a read: a key string that begins like a reply but is none stays a
// key (the printer keys of some DEC and Wyse entries, ESC [ ? 5 i).
TEST(DecodeKeyStrings, RepliesComeFirst) {
  const KeyString keys[] = {
      {"\x1b[?6", {Key::Function, kNoCode, 0, 1}},
      {"\x1bP>", {Key::Function, kNoCode, 0, 2}},
      {"\x1b]1", {Key::Function, kNoCode, 0, 3}},
      {"\x1b[?5i", {Key::Function, kNoCode, 0, 4}},
  };
  DecodeContext context;
  context.keys = keys;
  const Case cases[] = {
      {"\x1b[?6c", {R(Reply::Kind::PrimaryAttributes)}},
      {"\x1bP>|XTerm(379)\x1b\\",
       {R(Reply::Kind::TerminalName, 0, Reply::kXterm)}},
      {"\x1b]11;rgb:0/0/0\x07", {R(Reply::Kind::Other)}},
      {"\x1b[?5i", {F(4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(DecodeAll(c.in, context), c.out);
    EXPECT_EQ(FeedByteByByte(c.in, context), c.out);
  }
}

TEST(DecodeSplit, EveryCutGivesTheSameEvents) {
  const Events whole = DecodeAll(kMixedInput);
  // The input holds every kind of event, ending in a key.
  for (const Kind kind : {Kind::Key, Kind::Mouse, Kind::PasteBegin,
                          Kind::PasteEnd, Kind::Reply, Kind::Ignored}) {
    EXPECT_TRUE(
        std::any_of(whole.begin(), whole.end(),
                    [&](const InputEvent& e) { return e.kind == kind; }))
        << Of(kind);
  }
  EXPECT_EQ(whole.back(), K(Key::Down));
  for (std::size_t cut = 1; cut < kMixedInput.size(); ++cut) {
    ASSERT_EQ(FeedInPieces(kMixedInput, {cut}), whole) << "cut at " << cut;
  }
}

TEST(DecodeSplit, LongInputByteByByteAndRandomCuts) {
  const std::string in = LongMixedInput();
  const Events whole = DecodeAll(in);
  EXPECT_EQ(FeedByteByByte(in), whole);
  std::mt19937 random(20240601);
  std::uniform_int_distribution<std::size_t> position(0, in.size());
  std::uniform_int_distribution<int> how_many(2, 40);
  for (int trial = 0; trial < 100; ++trial) {
    std::vector<std::size_t> cuts(static_cast<std::size_t>(how_many(random)));
    for (std::size_t& cut : cuts) cut = position(random);
    ASSERT_EQ(FeedInPieces(in, cuts), whole) << "trial " << trial;
  }
}

// Random strings of the bytes that make sequences, so that the decoder
// meets prefixes, cut-offs and junk no table lists.
TEST(DecodeSplit, RandomBytesGiveTheSameEventsHoweverSplit) {
  const std::string_view pieces[] = {
      "\x1b",   "\x1b", "\x1b",  "[",     "[",      "O",      "P",    "]",
      "\\",     "\x07", "0",     "1",     "2",      "7",      ";",    ";",
      ":",      "~",    "u",     "$",     "^",      "@",      "<",    "?",
      ">",      "M",    "m",     "A",     "a",      "x",      " ",    "\r",
      "\t",     "\x7f", "\xc3",  "\xa9",  "\xe2",   "\x82",   "\xf0", "\x9f",
      "\x80",   "\xff", "[200~", "[201~", "[27;5;", "\x00"sv, "\x08", "x1",
      "[?1;2c", "\xb3", "\xa1",  "\xfa",  "\x81",   "0",      "\xd3", "\x87",
  };
  const std::string long_run(70, '1');
  const std::string long_string(4100, 's');
  DecodeContext latin1;
  latin1.utf8 = false;
  // Keys by their bytes, one of them longer than what the built-in forms
  // would end at; a reply due; xterm's bare 0x08.
  const KeyString keys[] = {{"\x1b\t", {Key::Tab, kNoCode, kShift}},
                            {"\x1bx1", {Key::Function, kNoCode, 0, 1}},
                            {"\x1bOQ", {Key::Character, '/'}}};
  DecodeContext other;
  other.keys = keys;
  other.answer_due = true;
  other.bare_08_is_ctrl_backspace = true;
  // Sets of several bytes a character, of two bytes and of up to four.
  const Charset big5 = FromIconv("BIG5");
  const Charset gb18030 = FromIconv("GB18030");
  const DecodeContext contexts[] = {
      {}, latin1, other, InSet(big5), InSet(gb18030)};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) + 1);
  for (int trial = 0; trial < 300; ++trial) {
    std::string in;
    for (int i = 0; i < 60; ++i) {
      const std::size_t which = pick(random);
      if (which < std::size(pieces)) {
        in += pieces[which];
      } else if (which == std::size(pieces)) {
        in += long_run;
      } else if (trial % 8 == 0) {
        in += long_string;
      }
    }
    SCOPED_TRACE(testing::PrintToString(in));
    const DecodeContext& context = contexts[trial % std::size(contexts)];
    const Events whole = DecodeAll(in, context);
    ASSERT_EQ(FeedByteByByte(in, context), whole);
    std::uniform_int_distribution<std::size_t> position(0, in.size());
    for (int split = 0; split < 3; ++split) {
      std::vector<std::size_t> cuts(static_cast<std::size_t>(1 + split * 5));
      for (std::size_t& cut : cuts) cut = position(random);
      ASSERT_EQ(FeedInPieces(in, cuts, context), whole);
    }
  }
}

}  // namespace
}  // namespace terminal
