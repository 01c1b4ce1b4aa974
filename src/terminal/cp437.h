// Code page 437: the glyph every byte of a field shows, and the byte a typed
// character stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace terminal {

// The Unicode code point shown for a byte (0x00 blank, 0x01 to 0x1F and 0x7F
// the PC font's pictures, 0xFF a no-break space).
char32_t Cp437Glyph(std::uint8_t byte);

// The byte a typed code point stands for: ASCII 0x20 to 0x7E and the
// characters of 0x80 to 0xFF. Control pictures are not typed, so a typed
// "⌂" or "→" never becomes Delete or Ctrl+Z. nullopt for anything else.
std::optional<std::uint8_t> Cp437FromTyped(char32_t code_point);

void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace terminal
