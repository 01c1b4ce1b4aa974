// Every mode the program switches in the terminal, with the bytes that
// switch it on and off: one table, read by one loop for the way in and (in
// reverse) for the way out. The bytes the program sends on any way out,
// the crash handler's included, are LeaveBytes of the modes in force.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/cursor_shape.h"

namespace terminal {

// In the order they are switched on.
enum class Mode : std::uint8_t {
  Colours,             // set by each frame; the way out resets them
  CursorShape,         // set by each frame; the way out gives the default
  CursorVisible,       // hidden by a frame; the way out shows it
  KeypadTransmit,      // the terminfo entry's smkx and rmkx
  Mouse,               // every reporting mode, in SGR form
  BracketedPaste,      //
  KeyboardProtocol,    // "disambiguate escape codes"
  ModifyOtherKeys,     // xterm's level 2
  AltPrefix,           // xterm: Alt sends ESC before the key
  SynchronizedOutput,  // around each frame, where the terminal has it
};

// The modes in force, and what varies between terminals.
class ModeSet {
 public:
  bool Has(Mode mode) const { return (bits_ & Bit(mode)) != 0; }
  void Set(Mode mode, bool on);

  // The keypad's strings from TERM's entry; empty: the entry has none.
  std::string keypad_on;
  std::string keypad_off;
  // The Linux console has its own cursor shape sequence.
  bool linux_console = false;

 private:
  static std::uint32_t Bit(Mode mode) {
    return std::uint32_t{1} << static_cast<unsigned>(mode);
  }
  std::uint32_t bits_ = 0;
};

// What switches on the modes of `to` that `from` does not have, in table
// order. Modes that each frame sets (colours, cursor, synchronized output)
// have no bytes here.
std::string EnterBytes(const ModeSet& from, const ModeSet& to);

// What switches off the modes of `from` that `to` does not have, in
// reverse table order: an answer can show that a mode the first frame
// switched on is one the terminal must not have.
std::string OffBytes(const ModeSet& from, const ModeSet& to);

// What undoes every mode of `modes`, in reverse table order, plus the resets
// that are sent whatever was switched on: colours, cursor shape and
// visibility, and both key reportings, so that a terminal that missed a
// push or a pop still leaves plain keys behind.
std::string LeaveBytes(const ModeSet& modes);

// After the leave bytes of a normal end: the whole screen blank in the
// default colours, the cursor at the top left.
inline constexpr std::string_view kReleaseScreen = "\x1b[H\x1b[J";

// The bytes a frame begins and ends with in synchronized output.
const std::string& SynchronizedBegin();
const std::string& SynchronizedEnd();

}  // namespace terminal
