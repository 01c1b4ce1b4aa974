// Terminal input bytes to events: one table-driven, pure decoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "terminal/charset.h"
#include "terminal/key_event.h"

namespace terminal {

// How long a lone ESC waits for the rest of a sequence before it is taken
// as the Escape key, where the terminal gave no answer to the primary device
// attributes request at start (elsewhere that answer decides, not a clock).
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

// How the terminal's replies to our queries begin: CSI ? (primary device
// attributes, keyboard flags, mode reports), CSI > (secondary attributes,
// modifyOtherKeys), CSI = (SyncTERM's primary attributes), DCS (the
// terminal's name), OSC and APC strings.
inline constexpr std::string_view kReplyIntroducers[] = {
    "\x1b[?", "\x1b[>", "\x1b[=", "\x1bP", "\x1b]", "\x1b_",
};

// A key named by its whole byte string, as the terminfo entry of TERM gives
// it or as a known terminal sends it; matched before the built-in forms.
struct KeyString {
  std::string bytes;
  KeyEvent key;

  friend bool operator==(const KeyString&, const KeyString&) = default;
};

struct DecodeContext {
  // Between the paste markers: every byte is text, control bytes are
  // dropped (returned as Ignored), and only the end marker ends it.
  bool in_paste = false;
  // The terminal owes an answer to a query of ours: a reply inside a paste
  // is that answer, not pasted text.
  bool answer_due = false;
  // xterm's modifyOtherKeys reports Ctrl+H as a sequence of its own, so a
  // bare 0x08 is what remains: Ctrl+Backspace.
  bool bare_08_is_ctrl_backspace = false;
  // Outside UTF-8, byte 0x80 + i is the character upper_half[i] (0:
  // none), as the terminal's character set has it; in a set of several
  // bytes a character (multibyte set), that set reads them instead.
  bool utf8 = true;
  std::array<char32_t, 128> upper_half = Latin1UpperHalf();
  const Charset* multibyte = nullptr;
  // Keys by their whole bytes, tried after the replies and before the
  // built-in forms; the first row that matches wins. None may be the start
  // of a reply's introducer (kReplyIntroducers, such as ESC [): with only
  // those bytes read, nothing yet tells the key from the reply.
  std::span<const KeyString> keys;
  // Kept by the caller from Decoded::skip; Nothing at start.
  Skip skip = Skip::Nothing;
};

// Whether byte, after an ESC, may go on with a sequence a terminal sends:
// CSI, SS3, or a string (DCS, OSC, APC, PM, SOS). Any other byte after it
// is a key of its own, or with Alt where it came at once.
bool ContinuesEscape(char byte);

// Decodes the first event of pending. Never reads and never waits.
//   Complete: event is the first event, used its length (at least 1).
//   Partial:  pending is the start of a longer sequence or character; call
//             again with more bytes, or with ended once it is known that no
//             more of it will come (the terminal's answer to a query came
//             next, or the wait ran out), which then decides: a lone ESC is
//             Escape; a cut-off sequence or character is Ignored, never
//             typed and never refused.
//   None:     pending is empty.
// With ended the result is never Partial. A Complete result never depends
// on the bytes after its used ones, so however the input is split across
// reads, the events are the same.
Decoded Decode(std::string_view pending, const DecodeContext& context,
               bool ended);

}  // namespace terminal
