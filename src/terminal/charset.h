// The terminal's character set: the bytes it is sent for the glyph of each
// code page 437 byte, and the character each byte it sends stands for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace terminal {

class Charset {
 public:
  // Every glyph, in UTF-8.
  static Charset Utf8();
  // A code page 437 terminal: bytes 0x20 to 0xFF are their own glyphs.
  static Charset Cp437();
  // Plain ASCII: '?' for every other glyph, no typed byte above 0x7F.
  static Charset Ascii();
  // A one-byte set. sent[b]: the byte the terminal shows code page 437's
  // glyph of b as, 0 where the set has none; typed[i]: the code point byte
  // 0x80 + i stands for, 0 where none. Control bytes in sent become '?'.
  static Charset Narrow(const std::array<std::uint8_t, 256>& sent,
                        const std::array<char32_t, 128>& typed);

  bool utf8() const { return utf8_; }
  // Appends what the terminal is sent for byte's glyph: never a control
  // byte, whatever byte is.
  void Append(std::string& out, std::uint8_t byte) const;
  std::size_t Length(std::uint8_t byte) const { return length_[byte]; }
  // One byte for each look: two bytes the terminal shows alike give the
  // same byte, ' ' for every blank.
  std::uint8_t Look(std::uint8_t byte) const { return look_[byte]; }
  // What a typed byte 0x80 to 0xFF stands for (0: nothing); read only
  // outside UTF-8.
  const std::array<char32_t, 128>& upper_half() const { return typed_; }

 private:
  Charset() = default;
  void Derive();

  bool utf8_ = false;
  std::array<std::uint8_t, 256> sent_{};  // without UTF-8
  std::array<std::uint8_t, 256> look_{};
  std::array<std::uint8_t, 256> length_{};
  std::array<char32_t, 128> typed_{};
};

// The set iconv knows by this name (as nl_langinfo(CODESET) gives it), one
// byte a character; nullopt where iconv cannot convert it. Bytes 0x80 to
// 0x9F are C1 controls in such sets and are never sent.
std::optional<Charset> CharsetFromIconv(const char* codeset);

}  // namespace terminal
