// The terminal's keys as the terminfo entry of TERM gives them: the key
// strings beside the decoder's built-in forms (PuTTY's own before them),
// the bytes that put the keypad in the transmit mode those strings
// describe, and whether the terminal reports the mouse and pastes as xterm
// does.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/input_decoder.h"
#include "terminal/terminfo.h"

namespace terminal {

struct TerminalType {
  // smkx and rmkx: while the form is shown the keypad transmits the strings
  // the entry lists (st sends Delete as CSI P otherwise).
  std::string keypad_on;
  std::string keypad_off;
  // keypad_on also switches the cursor keys to their application form.
  bool application_cursor_keys = false;
  // The entry's keys; empty where TERM names no entry.
  std::vector<KeyString> keys;
  // xterm's mouse reporting (the entry has kmous) and bracketed paste (it
  // has BE, or TERM names a terminal that takes xterm's paste mode): an
  // ANSI-only client may print a private mode it does not know as text.
  bool mouse = true;
  bool bracketed_paste = true;
};

// The string capabilities TerminalTypeOf reads.
std::span<const std::string_view> TerminfoCapabilities();

// Pure: the entry's keys, keypad strings, mouse and paste. Without an entry
// the keypad is switched as xterm does it, the built-in forms alone name
// the keys, and the terminal has xterm's mouse and paste unless term names
// a client of bulletin boards.
TerminalType TerminalTypeOf(const TerminfoEntry& entry, std::string_view term);

// The key strings the decoder is given: PuTTY's own forms first (it marks
// Ctrl on an arrow by sending the other cursor-key form, and its
// application keypad sends / * - as SS3 Q R S), then the entry's.
std::vector<KeyString> KeyStringsFor(const TerminalType& type, bool putty);

}  // namespace terminal
