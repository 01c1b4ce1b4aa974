// Terminal input bytes to events: one table-driven, pure decoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terminal/key_event.h"

namespace terminal {

// How long a lone ESC waits for the rest of a sequence before it is taken
// as the Escape key, when the terminal reports keys only in legacy form.
inline constexpr int kEscapeWaitMs = 40;

enum class Match { Complete, Partial, None };

// A sequence longer than any real one is cut off and ignored at a fixed
// length; the rest of it is still to come and must be skipped up to its end
// (its final byte, or its string terminator), never typed.
enum class Skip : std::uint8_t { Nothing, SequenceTail, StringTail };

struct Decoded {
  Match match = Match::None;
  InputEvent event;
  std::size_t used = 0;  // bytes of pending that the event consumed
  // What DecodeContext::skip must be for the next call: copy it after every
  // call. It changes only around an over-long sequence.
  Skip skip = Skip::Nothing;
};

// Latin-1 is the first 256 code points of Unicode.
constexpr std::array<char32_t, 128> Latin1UpperHalf() {
  std::array<char32_t, 128> upper_half{};
  for (std::size_t i = 0; i < upper_half.size(); ++i) {
    upper_half[i] = static_cast<char32_t>(0x80 + i);
  }
  return upper_half;
}

struct DecodeContext {
  // Between the paste markers: every byte is text, control bytes are
  // dropped (returned as Ignored), and only the end marker ends it.
  bool in_paste = false;
  // A bare ESC can never be the Escape key (the terminal reports Escape as
  // CSI 27 u), so it always waits for the rest of its sequence.
  bool escape_is_reported = false;
  // Outside UTF-8, byte 0x80 + i is the character upper_half[i] (0:
  // none), as the terminal's character set has it.
  bool utf8 = true;
  std::array<char32_t, 128> upper_half = Latin1UpperHalf();
  // Kept by the caller from Decoded::skip; Nothing at start.
  Skip skip = Skip::Nothing;
};

// Decodes the first event of pending. Never reads and never waits.
//   Complete: event is the first event, used its length (at least 1).
//   Partial:  pending is the start of a longer sequence or character; call
//             again with more bytes, or with timed_out once the wait for
//             them has run out, which then decides (a lone ESC is Escape;
//             a cut-off sequence is Ignored, never typed as characters).
//   None:     pending is empty.
// With timed_out the result is never Partial. A Complete result never
// depends on the bytes after its used ones, so however the input is split
// across reads, the events are the same.
Decoded Decode(std::string_view pending, const DecodeContext& context,
               bool timed_out);

}  // namespace terminal
