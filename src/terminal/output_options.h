// How the program draws on this terminal, decided from TERM, its terminfo
// entry, NO_COLOR and the locale's character set.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/charset.h"
#include "terminal/terminfo.h"

namespace terminal {

struct OutputOptions {
  Charset charset = Charset::Utf8();
  // Without colour every cell is drawn in the terminal's own colours, with
  // reverse video, bold and underline for what the colours tell apart.
  bool colour = true;
  bool linux_console = false;  // its cursor shape sequence, no bright bg
  // Erased cells take the current background colour, as in xterm, VTE,
  // tmux and the Linux console. GNU screen erases in the default colours
  // unless its bce option is on: clear this there, and every coloured blank
  // is then written as a space.
  bool background_erase = true;
  // A glyph in the last column moves the cursor on at once (autowrap
  // without the delayed wrap of xterm's kind: ANSI-BBS clients, SyncTERM),
  // so one in the bottom-right cell would scroll the screen: that cell is
  // only ever erased.
  bool immediate_wrap = false;
};

// What the environment says, as plain values.
struct OutputEnvironment {
  std::optional<std::string> term;  // TERM; nullopt when unset
  // TERM's entry: whether there is one, its colours, cup, am and xenl
  // here, its key strings for TerminalTypeOf.
  TerminfoEntry terminfo;
  bool no_color = false;  // NO_COLOR set to a non-empty value
  // The locale's character set as nl_langinfo(CODESET) names it.
  std::string codeset;
  // The code page 437 bytes whose glyph the locale does not show in one
  // cell (its wcwidth is not 1), as LocaleWideGlyphs gives them.
  std::bitset<256> wide_glyphs;
};

enum class CharsetChoice : std::uint8_t { Utf8, Cp437, Ascii, Locale };

struct OutputChoice {
  bool refused = false;  // the terminal cannot address the cursor
  CharsetChoice charset = CharsetChoice::Utf8;
  bool colour = true;
  bool linux_console = false;
  bool background_erase = true;
  bool immediate_wrap = false;

  friend bool operator==(const OutputChoice&, const OutputChoice&) = default;
};

// Pure. A TERM that names no entry, or none at all, is taken to be
// xterm-compatible, in colour.
OutputChoice ChooseOutput(const OutputEnvironment& environment);

// The locale's character set, as nl_langinfo(CODESET) names it once
// setlocale(LC_CTYPE, "") has chosen it. The first of LC_ALL, LC_CTYPE and
// LANG that is set decides; the locale's data is loaded only when that
// names neither UTF-8 nor C. Read once a run.
const std::string& LocaleCodeset();

// The code page 437 bytes whose glyph takes other than one cell in the
// locale's character set, read with LocaleCodeset: none where the locale's
// data was not loaded.
const std::bitset<256>& LocaleWideGlyphs();

// Whether codeset, as LocaleCodeset gives it, is UTF-8 however it is spelt.
bool IsUtf8Codeset(std::string_view codeset);

// Reads TERM, its entry, NO_COLOR and the locale. The entry is read once,
// for the strings of TerminfoCapabilities too. The locale's data is loaded
// only when LC_ALL, LC_CTYPE or LANG names neither UTF-8 nor C.
OutputEnvironment ReadOutputEnvironment();

// The options for a choice; the locale's character set through iconv, or
// ASCII where iconv cannot convert it.
OutputOptions MakeOutputOptions(const OutputChoice& choice,
                                const OutputEnvironment& environment);

// The set that text in codeset, as LocaleCodeset gives it, is written and
// read in, whatever the terminal: the one the form reads keys in where
// TERM names no code page 437 client. Every glyph the set has is sent,
// however many cells the locale gives it, since lines of text keep no
// columns.
Charset CodesetCharset(const std::string& codeset);

}  // namespace terminal
