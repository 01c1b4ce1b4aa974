/*
 * Works out from the terminal's replies which abilities it has and which form of key reporting to
 * turn on. Bytes gather in a buffer and are decoded in order; replies feed the probe until the
 * primary attributes reply completes it, so that request must be the last one asked. Everything
 * else decoded, later replies included, is queued as events.
 */
#include "terminal/keyboard_protocol.h"

namespace terminal {

bool CapabilityProbe::Take(const Reply& reply) {
  switch (reply.kind) {
    case Reply::Kind::KeyboardFlags:
      progressive_ = true;
      break;
    case Reply::Kind::ModifyOtherKeys:
      modify_other_keys_ = true;
      break;
    case Reply::Kind::TerminalName:
      // tmux answers no modifyOtherKeys query but honours the setting: with
      // its extended-keys option on it then reports Ctrl+Enter, Ctrl+Tab
      // and Ctrl+Backspace, which it otherwise drops.
      if (reply.value == Reply::kTmux) modify_other_keys_ = tmux_ = true;
      if (reply.value == Reply::kXterm) xterm_ = true;
      break;
    case Reply::Kind::ModeReport:
      // 1 set, 2 reset: known; 0 unknown; 3 and 4 permanent.
      if (reply.mode == 2026 && (reply.value == 1 || reply.value == 2)) {
        synchronized_output_ = true;
      }
      break;
    case Reply::Kind::PrimaryAttributes:
      complete_ = true;
      break;
    case Reply::Kind::Other:
      break;
  }
  return complete_;
}

// The progressive protocol wins where the terminal answered for both.
KeyReporting CapabilityProbe::reporting() const {
  if (progressive_) return KeyReporting::Progressive;
  if (modify_other_keys_) return KeyReporting::ModifyOtherKeys;
  return KeyReporting::Legacy;
}

CapabilityExchange::CapabilityExchange(DecodeContext classic)
    : context_(classic) {}

void CapabilityExchange::Add(std::string_view bytes) {
  rest_ += bytes;
  DecodeAll(/*timed_out=*/false);
}

void CapabilityExchange::TimeOut() { DecodeAll(/*timed_out=*/true); }

// With timed_out the decoder returns no Partial, so the buffer is drained to its end; without it,
// a cut-off tail stays at the front for the next Add.
void CapabilityExchange::DecodeAll(bool timed_out) {
  std::size_t used = 0;
  while (used < rest_.size()) {
    const Decoded decoded =
        Decode(std::string_view(rest_).substr(used), context_, timed_out);
    if (decoded.match != Match::Complete) break;
    used += decoded.used;
    // The next Decode call, in this loop or a later one, depends on this state.
    context_.skip = decoded.skip;
    if (decoded.event.kind == InputEvent::Kind::PasteBegin) {
      context_.in_paste = true;
    } else if (decoded.event.kind == InputEvent::Kind::PasteEnd) {
      context_.in_paste = false;
    }
    // The reply that completes the probe still goes to it, as complete() is tested first.
    if (decoded.event.kind == InputEvent::Kind::Reply && !probe_.complete()) {
      probe_.Take(decoded.event.reply);
    } else {
      events_.push_back(decoded.event);
    }
  }
  rest_.erase(0, used);
}

std::string ReportingOn(KeyReporting reporting) {
  switch (reporting) {
    case KeyReporting::Progressive:
      return "\x1b[>1u";
    case KeyReporting::ModifyOtherKeys:
      return "\x1b[>4;2m";
    case KeyReporting::Legacy:
      // Legacy needs nothing switched on, so the result is empty.
      break;
  }
  return {};
}

}  // namespace terminal
