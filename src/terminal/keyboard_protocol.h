// Which way of reporting keys the terminal offers, learnt from its replies to
// one burst of queries, and the modes that go with the choice.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "terminal/input_decoder.h"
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
  // The terminal named itself xterm.
  bool xterm() const { return xterm_; }

 private:
  bool tmux_ = false;
  bool xterm_ = false;
  bool progressive_ = false;
  bool modify_other_keys_ = false;
  bool synchronized_output_ = false;
  bool complete_ = false;
};

// The start-up exchange as a pure core: the bytes read while the replies
// come, decoded in the classic form in which the terminal still sends keys
// until the chosen reporting is switched on. Replies go to the probe; every
// other event is kept, in order, for the event loop.
class CapabilityExchange {
 public:
  explicit CapabilityExchange(DecodeContext classic);

  void Add(std::string_view bytes);
  // The wait for more bytes ran out: a sequence still cut off (a lone
  // Escape above all) is decided now, as the classic form decides it.
  void TimeOut();

  // The replies are complete and nothing is left half decoded.
  bool complete() const { return probe_.complete() && rest_.empty(); }
  const CapabilityProbe& probe() const { return probe_; }

  std::deque<InputEvent> TakeEvents() { return std::move(events_); }
  // Bytes not yet decoded: the start of a sequence, when the wait for the
  // replies ran out before it was complete.
  std::string TakeRest() { return std::move(rest_); }
  // The decoder state to carry on with.
  const DecodeContext& context() const { return context_; }

 private:
  void DecodeAll(bool timed_out);

  DecodeContext context_;
  CapabilityProbe probe_;
  std::deque<InputEvent> events_;
  std::string rest_;
};

// The bytes that switch the chosen reporting on. Every way out undoes them
// with a pop of what was pushed and then both reportings reset outright.
std::string ReportingOn(KeyReporting reporting);

}  // namespace terminal
