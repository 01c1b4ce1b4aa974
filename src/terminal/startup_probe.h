// The start-up probe: one burst of queries that goes out with the first
// frame, the replies that answer it, and what the program then switches on
// for the terminal that answered (a pure decision). Every quirk of a
// terminal is decided here: the event loop applies the setup it is given.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "terminal/input_decoder.h"
#include "terminal/key_event.h"
#include "terminal/output_options.h"
#include "terminal/terminal_modes.h"
#include "terminal/terminal_type.h"

namespace terminal {

// The keyboard protocol's flags, xterm's modifyOtherKeys setting, the
// synchronized-output mode, the terminal's name, its secondary device
// attributes and, last, its primary device attributes, which every terminal
// answers after the rest: that reply closes the exchange.
inline constexpr std::string_view kStartupQuery =
    "\x1b[?u\x1b[?4m\x1b[?2026$p\x1b[>0q\x1b[>c\x1b[c";

// What the replies said.
struct ProbeAnswers {
  bool keyboard_flags = false;
  bool modify_other_keys = false;
  bool synchronized_output = false;
  bool tmux = false;   // named itself tmux, whatever TERM says
  bool xterm = false;  // named itself xterm
  bool putty = false;  // its secondary device attributes are PuTTY's
  // Its secondary device attributes are GNU screen's, whatever TERM says.
  bool screen = false;
  // Its primary device attributes name CTerm: SyncTERM, the usual client
  // of bulletin boards, which shows code page 437 itself.
  bool syncterm = false;

  void Take(const Reply& reply);
};

enum class KeyReporting : std::uint8_t {
  Legacy,           // classic bytes
  ModifyOtherKeys,  // xterm's level 2: Ctrl and Alt combinations told apart
  Progressive,      // "disambiguate escape codes": Escape is CSI 27 u
};

// What the program does with this terminal.
struct TerminalChoice {
  KeyReporting reporting = KeyReporting::Legacy;
  // Mouse reports, where the terminal has them: not under GNU screen, which
  // holds a lone ESC while any mouse mode is on; tmux, also when TERM names
  // screen, is fine.
  bool mouse = true;
  // xterm sends Alt+a as "á" unless asked for an ESC prefix.
  bool alt_prefix = false;
  bool synchronized_output = false;
  bool putty = false;
  bool tmux = false;
  // Under xterm's modifyOtherKeys Ctrl+H comes as a sequence, so a bare
  // 0x08 is Ctrl+Backspace; tmux sends Ctrl+H as 0x08 whatever is asked.
  bool bare_08_is_ctrl_backspace = false;
  // SyncTERM under a TERM that does not say so: from now on code page 437
  // goes out and is read as itself, and the form is drawn again in it.
  bool code_page_437 = false;
  // A multiplexer is between the terminal and the program (TERM names tmux
  // or screen, or the answers are theirs): an ESC and a key in one read
  // are the Escape key pressed quickly before that key.
  bool multiplexer = false;
  // SyncTERM by its answer, whatever TERM and its entry say: it has
  // xterm's mouse, and it wraps at once at the last column.
  bool syncterm = false;

  friend bool operator==(const TerminalChoice&,
                         const TerminalChoice&) = default;
};

// Pure. With no answers at all it gives what the first frame goes out with.
TerminalChoice Decide(const ProbeAnswers& answers, std::string_view term);

// The modes a choice switches on in a terminal of this type. linux_console:
// as the output options have it, so that the way out resets the cursor
// shape in the form the frames set it.
ModeSet ModesOf(const TerminalChoice& choice, const TerminalType& type,
                bool linux_console);

// All that the event loop applies for a choice.
struct TerminalSetup {
  ModeSet modes;
  // The decoder's key strings.
  std::vector<KeyString> keys;
  // How frames are drawn, and the character set typed bytes are read in.
  OutputOptions output;
  bool bare_08_is_ctrl_backspace = false;
  bool multiplexer = false;
  // The character set changed: the terminal shows the form in the old one
  // until it is drawn again, whole.
  bool redraw = false;
};

// Pure. output: what the form was drawn with before the choice.
TerminalSetup SetupFor(const TerminalChoice& choice, const TerminalType& type,
                       const OutputOptions& output);

}  // namespace terminal
