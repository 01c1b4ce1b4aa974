// Terminal input bytes to events: one table-driven, pure decoder.
#pragma once

#include <cstddef>
#include <string_view>

#include "terminal/key_event.h"

namespace terminal {

// How long a lone ESC waits for the rest of a sequence before it is taken
// as the Escape key, when the terminal reports keys only in legacy form.
inline constexpr int kEscapeWaitMs = 40;

enum class Match { Complete, Partial, None };

struct Decoded {
  Match match = Match::None;
  InputEvent event;
  std::size_t used = 0;  // bytes of pending that the event consumed
};

struct DecodeContext {
  // Between the paste markers: every byte is text, control bytes are
  // dropped (returned as Ignored), and only the end marker ends it.
  bool in_paste = false;
  // A bare ESC can never be the Escape key (the terminal reports Escape as
  // CSI 27 u), so it always waits for the rest of its sequence.
  bool escape_is_reported = false;
};

// Decodes the first event of pending. Never reads and never waits.
//   Complete: event is the first event, used its length (at least 1).
//   Partial:  pending is the start of a longer sequence or character; call
//             again with more bytes, or with timed_out once the wait for
//             them has run out, which then decides (a lone ESC is Escape;
//             a cut-off sequence is Ignored, never typed as characters).
//   None:     pending is empty.
Decoded Decode(std::string_view pending, const DecodeContext& context,
               bool timed_out);

}  // namespace terminal
