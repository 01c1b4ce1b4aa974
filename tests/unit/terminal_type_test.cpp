#include "terminal/terminal_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/input_decoder.h"
#include "terminal/input_stream.h"
#include "terminal/terminfo.h"

namespace terminal {
namespace {

// The key each capability names, with the key code a field's key-press
// procedure gets for it (Delete is 127 with or without Shift and Ctrl;
// Enter 13; a keypad character its byte; every other one none). Written
// out here, apart from the program's own table, so that a wrong row there
// shows.
struct Expected {
  std::string_view capability;
  KeyEvent key;
};

constexpr KeyEvent K(Key key, Modifiers mods = 0, int code = kNoCode) {
  return {key, code, mods};
}
constexpr KeyEvent C(char character) {
  return {Key::Character, static_cast<unsigned char>(character)};
}
constexpr KeyEvent F(std::uint8_t number) {
  return {Key::Function, kNoCode, 0, number};
}
constexpr Modifiers kCtrlShift = kCtrl | kShift;
constexpr Modifiers kAltShift = kAlt | kShift;
constexpr Modifiers kCtrlAlt = kCtrl | kAlt;

const Expected kExpected[] = {
    {"kcuu1", K(Key::Up)},
    {"kcud1", K(Key::Down)},
    {"kcuf1", K(Key::Right)},
    {"kcub1", K(Key::Left)},
    {"khome", K(Key::Home)},
    {"kend", K(Key::End)},
    {"kich1", K(Key::Insert)},
    {"kdch1", K(Key::Delete, 0, 127)},
    {"kpp", K(Key::PageUp)},
    {"knp", K(Key::PageDown)},
    {"kcbt", K(Key::Tab, kShift)},
    {"kent", K(Key::Enter, 0, 13)},
    {"kUP", K(Key::Up, kShift)},
    {"kDN", K(Key::Down, kShift)},
    {"kRIT", K(Key::Right, kShift)},
    {"kLFT", K(Key::Left, kShift)},
    {"kHOM", K(Key::Home, kShift)},
    {"kEND", K(Key::End, kShift)},
    {"kIC", K(Key::Insert, kShift)},
    {"kDC", K(Key::Delete, kShift, 127)},
    {"kPRV", K(Key::PageUp, kShift)},
    {"kNXT", K(Key::PageDown, kShift)},
    {"kUP3", K(Key::Up, kAlt)},
    {"kUP5", K(Key::Up, kCtrl)},
    {"kUP6", K(Key::Up, kCtrlShift)},
    {"kDN5", K(Key::Down, kCtrl)},
    {"kLFT3", K(Key::Left, kAlt)},
    {"kLFT4", K(Key::Left, kAltShift)},
    {"kLFT5", K(Key::Left, kCtrl)},
    {"kLFT6", K(Key::Left, kCtrlShift)},
    {"kLFT7", K(Key::Left, kCtrlAlt)},
    {"kRIT5", K(Key::Right, kCtrl)},
    {"kRIT6", K(Key::Right, kCtrlShift)},
    {"kHOM5", K(Key::Home, kCtrl)},
    {"kHOM6", K(Key::Home, kCtrlShift)},
    {"kEND5", K(Key::End, kCtrl)},
    {"kEND6", K(Key::End, kCtrlShift)},
    {"kIC5", K(Key::Insert, kCtrl)},
    {"kIC6", K(Key::Insert, kCtrlShift)},
    {"kDC3", K(Key::Delete, kAlt)},
    {"kDC5", K(Key::Delete, kCtrl, 127)},
    {"kDC6", K(Key::Delete, kCtrlShift, 127)},
    {"kPRV5", K(Key::PageUp, kCtrl)},
    {"kNXT5", K(Key::PageDown, kCtrl)},
    {"kf1", F(1)},
    {"kf2", F(2)},
    {"kf3", F(3)},
    {"kf4", F(4)},
    {"kf5", F(5)},
    {"kf6", F(6)},
    {"kf7", F(7)},
    {"kf8", F(8)},
    {"kf9", F(9)},
    {"kf10", F(10)},
    {"kf11", F(11)},
    {"kf12", F(12)},
    {"kpADD", C('+')},
    {"kpSUB", C('-')},
    {"kpMUL", C('*')},
    {"kpDIV", C('/')},
    {"kpDOT", C('.')},
    {"kpCMA", C(',')},
    {"kpZRO", C('0')},
};

// The terminals a sysop meets, and the strings of each that the decoder's
// built-in forms alone read otherwise: only the entry makes them right.
struct Entry {
  std::string_view term;
  std::vector<std::string_view> entry_only;
};

const Entry kEntries[] = {
    {"xterm-256color", {}},
    {"st-256color", {}},
    {"rxvt-unicode-256color", {}},
    {"screen-256color", {}},
    {"tmux-256color", {}},
    // ESC TAB elsewhere is Alt+Tab.
    {"linux", {"kcbt"}},
    // Its application keypad sends / * - + as SS3 Q R S l (F2 to F4 and
    // keypad comma elsewhere).
    {"putty-256color", {"kpDIV", "kpMUL", "kpSUB", "kpADD"}},
    {"vte-256color", {}},
};

std::vector<std::string_view> Names() {
  std::vector<std::string_view> names;
  for (const Expected& row : kExpected) names.push_back(row.capability);
  return names;
}

// As the program reads it: TERM's entry, then TerminalTypeOf.
TerminalType ReadTerminalType(std::string_view term) {
  return TerminalTypeOf(
      ReadTerminfo(std::string(term).c_str(), TerminfoCapabilities()), term);
}

InputEvent DecodeWhole(std::string_view bytes, const DecodeContext& context) {
  const Decoded decoded = Decode(bytes, context, /*ended=*/true);
  if (decoded.used != bytes.size()) return {};  // Ignored: not one key
  return decoded.event;
}

TEST(TerminfoKeys, EveryEntrysKeysDecodeToTheirKeys) {
  const std::vector<std::string_view> names = Names();
  for (const Entry& entry : kEntries) {
    SCOPED_TRACE(entry.term);
    const TerminfoEntry terminfo =
        ReadTerminfo(std::string(entry.term).c_str(), names);
    ASSERT_TRUE(terminfo.found) << "no terminfo entry " << entry.term
                                << ": install the Debian package ncurses-term";
    const TerminalType type = ReadTerminalType(entry.term);
    const std::vector<KeyString> keys = KeyStringsFor(type, false);
    DecodeContext with_entry;
    with_entry.keys = keys;
    int checked = 0;
    for (const Expected& row : kExpected) {
      const std::optional<std::string_view> bytes =
          terminfo.String(row.capability);
      if (!bytes) continue;
      SCOPED_TRACE(testing::Message()
                   << row.capability << " = "
                   << testing::PrintToString(std::string(*bytes)));
      InputEvent expected;
      expected.kind = InputEvent::Kind::Key;
      expected.key = row.key;
      EXPECT_EQ(DecodeWhole(*bytes, with_entry), expected);
      const bool entry_only =
          std::find(entry.entry_only.begin(), entry.entry_only.end(),
                    row.capability) != entry.entry_only.end();
      EXPECT_EQ(DecodeWhole(*bytes, {}) == expected, !entry_only);
      ++checked;
    }
    // Arrows, Home, End, Insert, Delete, pages and F1 to F12 at least.
    EXPECT_GE(checked, 22);
  }
}

TEST(TerminfoKeys, TheKeypadIsSwitchedAsTheEntrySays) {
  const struct {
    std::string_view term;
    std::string_view on;
    std::string_view off;
    bool application_cursor_keys;
  } cases[] = {
      {"xterm-256color", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", true},
      {"st-256color", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", true},
      {"rxvt-unicode-256color", "\x1b=", "\x1b>", false},
      {"linux", "", "", false},
      // No entry: as xterm does it, and no key strings.
      {"no-such-terminal", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    const TerminalType type = ReadTerminalType(c.term);
    EXPECT_EQ(type.keypad_on, c.on);
    EXPECT_EQ(type.keypad_off, c.off);
    EXPECT_EQ(type.application_cursor_keys, c.application_cursor_keys);
  }
  EXPECT_TRUE(ReadTerminalType("no-such-terminal").keys.empty());
}

// xterm's mouse where the entry names kmous, bracketed paste where it has
// BE or TERM names a terminal that takes xterm's paste mode; without an
// entry, both unless TERM names a client of bulletin boards. (As Debian
// 12's ncurses has the entries: it has none for syncterm.)
TEST(TerminfoKeys, MouseAndPasteWhereTheEntryNamesThem) {
  const struct {
    std::string_view term;
    bool mouse;
    bool paste;
  } cases[] = {
      {"ansi", false, false},
      {"pcansi", false, false},
      {"vt100", false, false},
      {"linux", true, false},
      {"screen", true, false},
      {"screen.xterm-256color", true, false},
      {"xterm-256color", true, true},
      {"tmux-256color", true, true},
      {"st-256color", true, true},
      {"putty-256color", true, true},
      {"rxvt-unicode-256color", true, true},
      {"syncterm", false, false},
      {"no-such-terminal", true, true},
      {"", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    const TerminalType type = ReadTerminalType(c.term);
    EXPECT_EQ(type.mouse, c.mouse);
    EXPECT_EQ(type.bracketed_paste, c.paste);
  }
  // An entry older than BE under an xterm's name still pastes so.
  TerminfoEntry old_xterm;
  old_xterm.found = true;
  old_xterm.strings = {{"kmous", "[M"}};
  EXPECT_TRUE(TerminalTypeOf(old_xterm, "xterm").bracketed_paste);
  EXPECT_FALSE(TerminalTypeOf(old_xterm, "vt220").bracketed_paste);
}

// PuTTY marks Ctrl on an arrow by sending the other cursor-key form: CSI
// where the keypad's transmit mode put the cursor keys in application
// mode, SS3 where it did not.
TEST(TerminfoKeys, PuttysCtrlArrowsAreTheOtherForm) {
  TerminalType application;
  application.application_cursor_keys = true;
  TerminalType normal;
  const struct {
    const TerminalType* type;
    std::string_view bytes;
    KeyEvent key;
  } cases[] = {
      {&application, "\x1bOC", K(Key::Right)},
      {&application, "\x1b[C", K(Key::Right, kCtrl)},
      {&application, "\x1b[D", K(Key::Left, kCtrl)},
      {&normal, "\x1b[A", K(Key::Up)},
      {&normal, "\x1bOA", K(Key::Up, kCtrl)},
      {&normal, "\x1bOB", K(Key::Down, kCtrl)},
      {&application, "\x1bOQ", C('/')},
      {&application, "\x1b[1;5C", K(Key::Right, kCtrl)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const std::vector<KeyString> keys = KeyStringsFor(*c.type, true);
    DecodeContext context;
    context.keys = keys;
    EXPECT_EQ(DecodeWhole(c.bytes, context).key, c.key);
    // Not PuTTY: the plain arrow.
    if (c.key.key != Key::Character) {
      EXPECT_EQ(DecodeWhole(c.bytes, {}).key.mods,
                c.bytes == "\x1b[1;5C" ? kCtrl : 0);
    }
  }
}

// Every entry of the terminfo database: the names of the files under the
// directories ncurses searches.
std::set<std::string> AllEntries() {
  std::set<std::string> names;
  for (const char* root :
       {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(root, error), end;
         !error && it != end; it.increment(error)) {
      if (it.depth() == 1 && !it->is_directory()) {
        names.insert(it->path().filename().string());
      }
    }
  }
  return names;
}

// The replies the program asks for, as real terminals give them: the
// answers to the start-up query and to the round trip's request.
constexpr std::string_view kReplies[] = {
    // xterm 379
    "\x1b[>4;0m",
    "\x1b[?2026;0$y",
    "\x1bP>|XTerm(379)\x1b\\",
    "\x1b[>41;379;0c",
    "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
    // tmux 3.3a
    "\x1bP>|tmux 3.3a\x1b\\",
    "\x1b[>84;0;0c",
    "\x1b[?1;2c",
    // PuTTY, st, the Linux console
    "\x1b[>0;136;0c",
    "\x1b[?6c",
    // SyncTERM
    "\x1b[=67;84;101;114;109;1;316c",
    // the keyboard protocol and synchronized output
    "\x1b[?0u",
    "\x1b[?1u",
    "\x1b[?2026;1$y",
    "\x1b[?2026;2$y",
    "\x1bP>|kitty(0.26.5)\x1b\\",
    // VTE and GNU screen
    "\x1bP>|VTE(7600)\x1b\\",
    "\x1b[>65;7600;1c",
    "\x1b[?65;1;9c",
    "\x1b[>83;40900;0c",
};

// The events of bytes read one at a time, as the event loop reads them,
// while an answer is owed; after a lone ESC first where escape_first.
std::vector<InputEvent> ReadOneByOne(std::string_view bytes,
                                     std::span<const KeyString> keys,
                                     bool escape_first) {
  DecodeContext context;
  context.keys = keys;
  InputStream stream(context);
  const InputStream::Time now{};
  stream.Asked(now);
  std::vector<InputEvent> events;
  const auto take = [&] {
    while (const std::optional<InputEvent> event = stream.Next(now)) {
      events.push_back(*event);
    }
  };
  if (escape_first) {
    stream.Add("\x1b", now);
    take();  // nothing more at once?
    take();  // no: the ESC waits for the answer
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    stream.Add(bytes.substr(i, 1), now);
    take();
  }
  return events;
}

// No entry's key strings make a reply a key or typed text: each reply, read
// with them, is the reply it is without them, and the answer after a lone
// ESC still confirms the Escape key.
TEST(TerminfoKeys, NoEntryOfTheDatabaseTakesAReplyForKeys) {
  const std::set<std::string> entries = AllEntries();
  ASSERT_GT(entries.size(), 1000u)
      << "the terminfo database is missing: install the Debian package "
         "ncurses-term";
  for (const std::string_view term : {"att4418", "ex155", "h19", "at"}) {
    ASSERT_TRUE(entries.contains(std::string(term))) << term;
  }
  InputEvent escape;
  escape.kind = InputEvent::Kind::Key;
  escape.key = {Key::Escape, 27};
  std::vector<std::string> wrong;
  for (const std::string& term : entries) {
    const TerminalType type = ReadTerminalType(term);
    const std::vector<KeyString> keys = KeyStringsFor(type, false);
    for (const std::string_view reply : kReplies) {
      const Decoded plain = Decode(reply, {}, /*ended=*/true);
      ASSERT_EQ(plain.event.kind, InputEvent::Kind::Reply)
          << testing::PrintToString(std::string(reply));
      const bool answer =
          plain.event.reply.kind == Reply::Kind::PrimaryAttributes;
      const std::vector<InputEvent> expected =
          answer ? std::vector<InputEvent>{escape, plain.event}
                 : std::vector<InputEvent>{plain.event};
      const std::vector<InputEvent> got = ReadOneByOne(reply, keys, answer);
      if (got != expected) {
        wrong.push_back(term + ": " +
                        testing::PrintToString(std::string(reply)) + " -> " +
                        testing::PrintToString(got));
      }
    }
  }
  std::string shown;
  for (const std::string& line : wrong) shown += line + "\n";
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " replies misread:\n" << shown;
}

}  // namespace
}  // namespace terminal
