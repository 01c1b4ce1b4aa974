#include "terminal/startup_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "terminal/charset.h"
#include "terminal/input_decoder.h"
#include "terminal/output_options.h"

namespace terminal {
namespace {

using Reporting = KeyReporting;

// The answers the probe gathers from replies as a terminal sends them.
ProbeAnswers Answers(const std::vector<std::string_view>& replies) {
  // Starts with nothing answered and stays so for an empty list, which is how the row without a
  // reply reaches Decide.
  ProbeAnswers answers;
  for (const std::string_view reply : replies) {
    // Each reply is a complete sequence, so the decoder is told that no more bytes follow and need
    // not wait for a longer match.
    const Decoded decoded = Decode(reply, {}, /*ended=*/true);
    // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a
    // function that returns one. The loop goes on after a failure.
    EXPECT_EQ(decoded.event.kind, InputEvent::Kind::Reply)
        << testing::PrintToString(std::string(reply));
    answers.Take(decoded.event.reply);
  }
  return answers;
}

std::string Show(const TerminalChoice& choice) {
  constexpr std::string_view kNames[] = {"Legacy", "ModifyOtherKeys",
                                         "Progressive"};
  return std::string(kNames[static_cast<std::size_t>(choice.reporting)]) +
         (choice.mouse ? " mouse" : "") + (choice.alt_prefix ? " alt" : "") +
         (choice.synchronized_output ? " sync" : "") +
         (choice.putty ? " putty" : "") + (choice.tmux ? " tmux" : "") +
         (choice.bare_08_is_ctrl_backspace ? " 08" : "") +
         (choice.code_page_437 ? " cp437" : "") +
         (choice.multiplexer ? " multiplexer" : "") +
         (choice.syncterm ? " syncterm" : "");
}

TerminalChoice Choice(Reporting reporting, bool mouse, bool alt_prefix,
                      bool sync, bool putty, bool tmux, bool bare_08,
                      bool code_page_437 = false, bool multiplexer = false,
                      bool syncterm = false) {
  return {reporting, mouse,   alt_prefix,    sync,        putty,
          tmux,      bare_08, code_page_437, multiplexer, syncterm};
}

// What each terminal answers to the start-up query, under which TERM, and
// what it then gets.
struct Terminal {
  std::string_view name;
  // Passed to Decide beside the answers; the same replies can lead to another choice under another
  // TERM.
  std::string_view term;
  // In the order they are decoded and taken. The views point at string literals, which outlive the
  // table.
  std::vector<std::string_view> replies;
  TerminalChoice choice;
};

const Terminal kTerminals[] = {
    {"xterm 379",
     "xterm-256color",
     {"\x1b[>4;0m", "\x1b[?2026;0$y", "\x1bP>|XTerm(379)\x1b\\",
      "\x1b[>41;379;0c", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},
     Choice(Reporting::ModifyOtherKeys, true, true, false, false, false, true)},
    {"tmux 3.3a",
     "tmux-256color",
     {"\x1bP>|tmux 3.3a\x1b\\", "\x1b[>84;0;0c", "\x1b[?1;2c"},
     Choice(Reporting::ModifyOtherKeys, true, false, false, false, true, false,
            false, true)},
    {"tmux under TERM=screen gets the mouse",
     "screen-256color",
     {"\x1bP>|tmux 3.3a\x1b\\", "\x1b[>84;0;0c", "\x1b[?1;2c"},
     Choice(Reporting::ModifyOtherKeys, true, false, false, false, true, false,
            false, true)},
    {"tmux known by its answer under another TERM",
     "xterm-256color",
     {"\x1bP>|tmux 3.3a\x1b\\", "\x1b[>84;0;0c", "\x1b[?1;2c"},
     Choice(Reporting::ModifyOtherKeys, true, false, false, false, true, false,
            false, true)},
    {"tmux by TERM alone",
     "tmux-256color",
     {"\x1b[?1;2c"},
     Choice(Reporting::Legacy, true, false, false, false, false, false, false,
            true)},
    {"GNU screen gets no mouse reporting",
     "screen.xterm-256color",
     {"\x1b[>83;40900;0c", "\x1b[?1;2c"},
     Choice(Reporting::Legacy, false, false, false, false, false, false, false,
            true)},
    {"GNU screen known by its answer under another TERM",
     "xterm-256color",
     {"\x1b[>83;40900;0c", "\x1b[?1;2c"},
     Choice(Reporting::Legacy, false, false, false, false, false, false, false,
            true)},
    {"GNU screen by TERM alone",
     "screen",
     {},
     Choice(Reporting::Legacy, false, false, false, false, false, false, false,
            true)},
    {"PuTTY, which names itself xterm",
     "xterm",
     {"\x1b[>0;136;0c", "\x1b[?6c"},
     Choice(Reporting::Legacy, true, false, false, true, false, false)},
    {"PuTTY by TERM alone",
     "putty-256color",
     {"\x1b[?6c"},
     Choice(Reporting::Legacy, true, false, false, true, false, false)},
    {"a terminal with the protocol and synchronized output",
     "xterm-kitty",
     {"\x1b[?0u", "\x1b[?2026;2$y", "\x1bP>|kitty(0.26.5)\x1b\\", "\x1b[?62;c"},
     Choice(Reporting::Progressive, true, false, true, false, false, false)},
    {"the protocol beats modifyOtherKeys",
     "foot",
     {"\x1b[?1u", "\x1b[>4;0m", "\x1b[?2026;1$y", "\x1b[?62;4;22c"},
     Choice(Reporting::Progressive, true, false, true, false, false, false)},
    {"VTE",
     "xterm-256color",
     {"\x1b[?2026;2$y", "\x1bP>|VTE(7600)\x1b\\", "\x1b[>65;7600;1c",
      "\x1b[?65;1;9c"},
     Choice(Reporting::Legacy, true, false, true, false, false, false)},
    {"st, which answers DA1 alone",
     "st-256color",
     {"\x1b[?6c"},
     Choice(Reporting::Legacy, true, false, false, false, false, false)},
    {"the Linux console",
     "linux",
     {"\x1b[?6c"},
     Choice(Reporting::Legacy, true, false, false, false, false, false)},
    {"SyncTERM, whatever TERM says, shows code page 437",
     "xterm-256color",
     {"\x1b[=67;84;101;114;109;1;316c"},
     Choice(Reporting::Legacy, true, false, false, false, false, false, true,
            false, true)},
    {"SyncTERM under its own TERM already had it",
     "syncterm",
     {"\x1b[=67;84;101;114;109;1;316c"},
     Choice(Reporting::Legacy, true, false, false, false, false, false, false,
            false, true)},
    {"no reply at all: what the first frame went out with",
     "xterm",
     {},
     Choice(Reporting::Legacy, true, false, false, false, false, false)},
    {"unknown or permanent synchronized output is left alone",
     "xterm",
     {"\x1b[?2026;0$y", "\x1b[?2026;3$y", "\x1b[?2026;4$y", "\x1b[?2004;2$y",
      "\x1b[?6c"},
     Choice(Reporting::Legacy, true, false, false, false, false, false)},
};

TEST(StartupProbe, EachTerminalGetsItsChoice) {
  for (const Terminal& terminal : kTerminals) {
    SCOPED_TRACE(terminal.name);
    EXPECT_EQ(Show(Decide(Answers(terminal.replies), terminal.term)),
              Show(terminal.choice));
  }
}

// Terminals answer requests in the order they arrive. With the primary attributes request last,
// its reply means that whatever was asked before it and is still unanswered will stay so.
TEST(StartupProbe, TheQueryEndsWithTheRequestEveryTerminalAnswers) {
  EXPECT_TRUE(kStartupQuery.ends_with("\x1b[c"));
  // A separate request from the final one: the ">" keeps the ending checked above from matching
  // it. PuTTY under TERM=xterm is recognized by a reply of this kind.
  EXPECT_NE(kStartupQuery.find("\x1b[>c"), std::string_view::npos);
}

// What the way in and the way out send for a choice: the modes table's
// bytes for the modes the choice switches on.
TEST(StartupProbe, ModesOfAChoice) {
  TerminalType xterm;
  xterm.keypad_on = "\x1b[?1h\x1b=";
  xterm.keypad_off = "\x1b[?1l\x1b>";
  TerminalType linux_console;
  linux_console.bracketed_paste = false;
  TerminalType ansi;
  ansi.mouse = ansi.bracketed_paste = false;
  const struct {
    std::string_view name;
    TerminalChoice choice;
    TerminalType type;
    bool linux_console;
    std::string_view enter;
    std::string_view leave;
  } cases[] = {
      {"xterm",
       Choice(Reporting::ModifyOtherKeys, true, true, false, false, false,
              true),
       xterm, false,
       "\x1b[?1h\x1b=\x1b[?1000;1002;1003;1006;2004h\x1b[>4;2m\x1b[?1036h",
       "\x1b[?1036l\x1b[>4m\x1b[<u\x1b[=0u\x1b[?2004;1000;1002;1003;1006l"
       "\x1b[?1l\x1b>\x1b[?25h\x1b[ q\x1b[m"},
      {"GNU screen",
       Choice(Reporting::Legacy, false, false, false, false, false, false),
       xterm, false, "\x1b[?1h\x1b=\x1b[?2004h",
       "\x1b[>4m\x1b[<u\x1b[=0u\x1b[?2004l\x1b[?1l\x1b>\x1b[?25h\x1b[ q\x1b[m"},
      {"the protocol with synchronized output",
       Choice(Reporting::Progressive, true, false, true, false, false, false),
       xterm, false, "\x1b[?1h\x1b=\x1b[?1000;1002;1003;1006;2004h\x1b[>1u",
       "\x1b[?2026l\x1b[>4m\x1b[<u\x1b[=0u"
       "\x1b[?2004;1000;1002;1003;1006l\x1b[?1l\x1b>\x1b[?25h\x1b[ q\x1b[m"},
      {"the Linux console: no bracketed paste in its entry",
       Choice(Reporting::Legacy, true, false, false, false, false, false),
       linux_console, true, "\x1b[?1000;1002;1003;1006h",
       "\x1b[>4m\x1b[<u\x1b[=0u\x1b[?1000;1002;1003;1006l\x1b[?25h"
       "\x1b[?0c\x1b[m"},
      {"an entry with neither: ANSI-BBS clients",
       Choice(Reporting::Legacy, true, false, false, false, false, false), ansi,
       false, "", "\x1b[>4m\x1b[<u\x1b[=0u\x1b[?25h\x1b[ q\x1b[m"},
      {"SyncTERM by its answer has the mouse whatever its entry says",
       Choice(Reporting::Legacy, true, false, false, false, false, false, false,
              false, true),
       ansi, false, "\x1b[?1000;1002;1003;1006h",
       "\x1b[>4m\x1b[<u\x1b[=0u\x1b[?1000;1002;1003;1006l\x1b[?25h\x1b[ "
       "q\x1b[m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ModeSet modes = ModesOf(c.choice, c.type, c.linux_console);
    EXPECT_EQ(EnterBytes({}, modes), c.enter);
    EXPECT_EQ(LeaveBytes(modes), c.leave);
  }
}

// After the probe only what the answer adds goes out; the way out then
// undoes the first frame's modes and the new ones alike.
TEST(StartupProbe, TheAnswerSwitchesOnOnlyWhatItAdds) {
  TerminalType type;
  type.keypad_on = "\x1b=";
  type.keypad_off = "\x1b>";
  const ModeSet first = ModesOf(Decide({}, "screen"), type, false);
  const ModeSet tmux = ModesOf(
      Decide(Answers({"\x1bP>|tmux 3.3a\x1b\\", "\x1b[?1;2c"}), "screen"), type,
      false);
  EXPECT_EQ(EnterBytes(first, tmux), "\x1b[?1000;1002;1003;1006h\x1b[>4;2m");
  EXPECT_EQ(EnterBytes(tmux, tmux), "");
  EXPECT_EQ(LeaveBytes(tmux),
            "\x1b[>4m\x1b[<u\x1b[=0u\x1b[?2004;1000;1002;1003;1006l\x1b>"
            "\x1b[?25h\x1b[ q\x1b[m");
  EXPECT_EQ(OffBytes(first, tmux), "");
}

// An answer can also take a mode back: GNU screen's, under a TERM that
// named no screen, the mouse the first frame asked for; SyncTERM's, under
// a TERM whose entry has no mouse, gives it.
TEST(StartupProbe, TheAnswerSwitchesOffWhatItTakesBack) {
  TerminalType xterm;
  TerminalType ansi;
  ansi.mouse = ansi.bracketed_paste = false;
  const struct {
    std::string_view name;
    std::string_view term;
    const TerminalType* type;
    std::vector<std::string_view> replies;
    std::string_view off;
    std::string_view on;
  } cases[] = {
      {"GNU screen",
       "xterm-256color",
       &xterm,
       {"\x1b[>83;40900;0c", "\x1b[?1;2c"},
       "\x1b[?1000;1002;1003;1006l",
       ""},
      {"SyncTERM",
       "ansi",
       &ansi,
       {"\x1b[=67;84;101;114;109;1;316c"},
       "",
       "\x1b[?1000;1002;1003;1006h"},
      {"VT100", "ansi", &ansi, {"\x1b[?1;2c"}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ModeSet first = ModesOf(Decide({}, c.term), *c.type, false);
    const ModeSet after =
        ModesOf(Decide(Answers(c.replies), c.term), *c.type, false);
    EXPECT_EQ(OffBytes(first, after), c.off);
    EXPECT_EQ(EnterBytes(first, after), c.on);
  }
}

// What the event loop applies after the probe comes out of the choice: the
// background erase of tmux under TERM=screen, SyncTERM's character set and
// redraw, PuTTY's key strings, the meaning of a bare 0x08.
TEST(StartupProbe, TheSetupOfEachTerminal) {
  TerminalType type;
  type.keys = {{"\x1b[3~", {Key::Delete}}};
  OutputOptions screen_output;
  screen_output.background_erase = false;  // as TERM=screen* has it
  const OutputOptions utf8;
  const struct {
    std::string_view name;
    std::string_view term;
    std::vector<std::string_view> replies;
    OutputOptions output;
    bool background_erase;
    bool code_page_437;  // and drawn again
    std::size_t keys;    // PuTTY's own before the entry's
    bool bare_08;
    bool immediate_wrap = false;
  } cases[] = {
      {"tmux under TERM=screen erases in the background",
       "screen-256color",
       {"\x1bP>|tmux 3.3a\x1b\\", "\x1b[?1;2c"},
       screen_output,
       true,
       false,
       1,
       false},
      {"GNU screen does not",
       "screen-256color",
       {"\x1b[?1;2c"},
       screen_output,
       false,
       false,
       1,
       false},
      {"SyncTERM, which wraps at once at the last column",
       "xterm-256color",
       {"\x1b[=67;84;101;114;109;1;316c"},
       utf8,
       true,
       true,
       1,
       false,
       true},
      {"PuTTY",
       "xterm",
       {"\x1b[>0;136;0c", "\x1b[?6c"},
       utf8,
       true,
       false,
       10,
       false},
      {"xterm",
       "xterm-256color",
       {"\x1b[>4;0m", "\x1bP>|XTerm(379)\x1b\\", "\x1b[?64;1;2c"},
       utf8,
       true,
       false,
       1,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalChoice choice = Decide(Answers(c.replies), c.term);
    const TerminalSetup setup = SetupFor(choice, type, c.output);
    EXPECT_EQ(LeaveBytes(setup.modes),
              LeaveBytes(ModesOf(choice, type, c.output.linux_console)));
    EXPECT_EQ(setup.output.background_erase, c.background_erase);
    EXPECT_EQ(!setup.output.charset.utf8(), c.code_page_437);
    EXPECT_EQ(
        setup.output.charset.upper_half() == Charset::Cp437().upper_half(),
        c.code_page_437);
    EXPECT_EQ(setup.redraw, c.code_page_437);
    ASSERT_EQ(setup.keys.size(), c.keys);
    EXPECT_EQ(setup.keys.back(), type.keys.back());
    EXPECT_EQ(setup.bare_08_is_ctrl_backspace, c.bare_08);
    EXPECT_EQ(setup.output.immediate_wrap, c.immediate_wrap);
  }
}

}  // namespace
}  // namespace terminal
