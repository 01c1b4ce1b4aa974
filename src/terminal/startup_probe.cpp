#include "terminal/startup_probe.h"

#include "terminal/charset.h"
#include "terminal/cp437_terminals.h"

namespace terminal {
namespace {

constexpr int kAny = -1;

// PuTTY's secondary device attributes: type 0, "version" 136.
constexpr int kPuttyType = 0;
constexpr int kPuttyVersion = 136;
// GNU screen's: type 83, 'S'.
constexpr int kScreenType = 83;

// Which reply tells which fact. mode and value must match unless kAny.
struct ReplyRow {
  Reply::Kind kind;
  int mode;
  int value;
  bool ProbeAnswers::*fact;
};

constexpr ReplyRow kReplyRows[] = {
    {Reply::Kind::KeyboardFlags, kAny, kAny, &ProbeAnswers::keyboard_flags},
    {Reply::Kind::ModifyOtherKeys, kAny, kAny,
     &ProbeAnswers::modify_other_keys},
    // 1 set, 2 reset: known; 0 unknown; 3 and 4 permanent, so switching the
    // mode would mean nothing.
    {Reply::Kind::ModeReport, 2026, 1, &ProbeAnswers::synchronized_output},
    {Reply::Kind::ModeReport, 2026, 2, &ProbeAnswers::synchronized_output},
    {Reply::Kind::TerminalName, kAny, Reply::kTmux, &ProbeAnswers::tmux},
    {Reply::Kind::TerminalName, kAny, Reply::kXterm, &ProbeAnswers::xterm},
    {Reply::Kind::SecondaryAttributes, kPuttyType, kPuttyVersion,
     &ProbeAnswers::putty},
    {Reply::Kind::SecondaryAttributes, kScreenType, kAny,
     &ProbeAnswers::screen},
    {Reply::Kind::PrimaryAttributes, kAny, Reply::kSyncterm,
     &ProbeAnswers::syncterm},
};

}  // namespace

void ProbeAnswers::Take(const Reply& reply) {
  for (const ReplyRow& row : kReplyRows) {
    if (row.kind == reply.kind &&
        (row.mode == kAny || row.mode == reply.mode) &&
        (row.value == kAny || row.value == reply.value)) {
      this->*row.fact = true;
    }
  }
}

TerminalChoice Decide(const ProbeAnswers& answers, std::string_view term) {
  TerminalChoice choice;
  if (answers.keyboard_flags) {
    choice.reporting = KeyReporting::Progressive;
  } else if (answers.modify_other_keys || answers.tmux) {
    // tmux answers no modifyOtherKeys query but honours the setting: with
    // its extended-keys option on it then reports Ctrl+Enter, Ctrl+Tab and
    // Ctrl+Backspace, which it otherwise drops.
    choice.reporting = KeyReporting::ModifyOtherKeys;
  }
  choice.bare_08_is_ctrl_backspace =
      choice.reporting == KeyReporting::ModifyOtherKeys && !answers.tmux;
  const bool screen = term.starts_with("screen") || answers.screen;
  choice.mouse = !screen || answers.tmux;
  choice.alt_prefix = answers.xterm;
  choice.synchronized_output = answers.synchronized_output;
  // PuTTY names itself xterm in TERM unless told otherwise.
  choice.putty = answers.putty || term.starts_with("putty");
  choice.tmux = answers.tmux;
  choice.syncterm = answers.syncterm;
  choice.code_page_437 = answers.syncterm && !NamesCp437Terminal(term);
  choice.multiplexer = screen || term.starts_with("tmux") || answers.tmux;
  return choice;
}

ModeSet ModesOf(const TerminalChoice& choice, const TerminalType& type,
                bool linux_console) {
  ModeSet modes;
  modes.keypad_on = type.keypad_on;
  modes.keypad_off = type.keypad_off;
  modes.linux_console = linux_console;
  modes.Set(Mode::Colours, true);
  modes.Set(Mode::CursorShape, true);
  modes.Set(Mode::CursorVisible, true);
  modes.Set(Mode::KeypadTransmit,
            !type.keypad_on.empty() || !type.keypad_off.empty());
  modes.Set(Mode::Mouse, choice.mouse && (type.mouse || choice.syncterm));
  modes.Set(Mode::BracketedPaste, type.bracketed_paste);
  modes.Set(Mode::KeyboardProtocol,
            choice.reporting == KeyReporting::Progressive);
  modes.Set(Mode::ModifyOtherKeys,
            choice.reporting == KeyReporting::ModifyOtherKeys);
  modes.Set(Mode::AltPrefix, choice.alt_prefix);
  modes.Set(Mode::SynchronizedOutput, choice.synchronized_output);
  return modes;
}

TerminalSetup SetupFor(const TerminalChoice& choice, const TerminalType& type,
                       const OutputOptions& output) {
  TerminalSetup setup;
  setup.modes = ModesOf(choice, type, output.linux_console);
  setup.keys = KeyStringsFor(type, choice.putty);
  setup.output = output;
  // tmux erases in the current background even when TERM names screen.
  if (choice.tmux) setup.output.background_erase = true;
  if (choice.syncterm) setup.output.immediate_wrap = true;
  if (choice.code_page_437) {
    setup.output.charset = Charset::Cp437();
    setup.redraw = true;
  }
  setup.bare_08_is_ctrl_backspace = choice.bare_08_is_ctrl_backspace;
  setup.multiplexer = choice.multiplexer;
  return setup;
}

}  // namespace terminal
