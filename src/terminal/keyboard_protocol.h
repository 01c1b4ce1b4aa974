// Which way of reporting keys the terminal offers, learnt from its replies to
// one burst of queries, and the modes that go with the choice.
#pragma once

#include <string>
#include <string_view>

#include "terminal/key_event.h"

namespace terminal {

enum class KeyReporting : std::uint8_t {
  Legacy,           // classic bytes; a lone Escape needs the wait
  ModifyOtherKeys,  // xterm's level 2: Ctrl and Alt combinations told apart
  Progressive,      // "disambiguate escape codes": Escape is CSI 27 u
};

// Sent once when the terminal is taken: the progressive protocol's flags,
// xterm's modifyOtherKeys setting, the synchronized-output mode, the
// terminal's name, and last primary device attributes, which every
// terminal answers, so its reply closes the exchange.
inline constexpr std::string_view kCapabilityQuery =
    "\x1b[?u\x1b[?4m\x1b[?2026$p\x1b[>0q\x1b[c";

// How long the replies may take; a terminal that answers nothing costs no
// more than this, after the form is already on screen.
inline constexpr int kCapabilityWaitMs = 100;

class CapabilityProbe {
 public:
  // Takes one reply; returns true once the exchange is complete.
  bool Take(const Reply& reply);
  bool complete() const { return complete_; }

  KeyReporting reporting() const;
  bool synchronized_output() const { return synchronized_output_; }
  // The terminal named itself tmux, whatever TERM says.
  bool tmux() const { return tmux_; }

 private:
  bool tmux_ = false;
  bool progressive_ = false;
  bool modify_other_keys_ = false;
  bool synchronized_output_ = false;
  bool complete_ = false;
};

// The bytes that switch the chosen reporting on. What undoes them is part of
// every exit's reset: a pop of what was pushed, then both protocols reset
// outright, so a terminal that missed a push or a pop still leaves plain
// keys behind: CSI < u, CSI = 0 ; 1 u, CSI > 4 m.
std::string ReportingOn(KeyReporting reporting);

}  // namespace terminal
