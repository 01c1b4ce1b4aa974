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

KeyReporting CapabilityProbe::reporting() const {
  if (progressive_) return KeyReporting::Progressive;
  if (modify_other_keys_) return KeyReporting::ModifyOtherKeys;
  return KeyReporting::Legacy;
}

std::string ReportingOn(KeyReporting reporting) {
  switch (reporting) {
    case KeyReporting::Progressive:
      return "\x1b[>1u";
    case KeyReporting::ModifyOtherKeys:
      return "\x1b[>4;2m";
    case KeyReporting::Legacy:
      break;
  }
  return {};
}

}  // namespace terminal
