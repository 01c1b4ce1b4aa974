// The terminal's character set: the bytes it is sent for the glyph of each
// code page 437 byte, and the character each byte it sends stands for.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace terminal {

// The character at the front of bytes typed in a set of several bytes a
// character.
struct SetCharacter {
  enum class Kind : std::uint8_t {
    Whole,       // the first `used` bytes are code_point
    Incomplete,  // the start of a character: the bytes after it decide
    Invalid,     // the first `used` bytes are no character of the set
    Cut,         // the first `used` bytes began a character that the byte
                 // after them cannot go on with: its rest never came
  };
  Kind kind;
  std::size_t used = 0;
  char32_t code_point = 0;

  friend bool operator==(const SetCharacter&, const SetCharacter&) = default;
};

class Converter;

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
  // Appends what the terminal is sent for byte's glyph: whole characters of
  // the set, never a control byte, whatever byte is.
  void Append(std::string& out, std::uint8_t byte) const {
    if (utf8_) {
      AppendUtf8Glyph(out, byte);
    } else {
      out.append(sent_[byte].data(), length_[byte]);
    }
  }
  std::size_t Length(std::uint8_t byte) const { return length_[byte]; }
  // One byte for each look: two bytes the terminal shows alike give the
  // same byte, ' ' for every blank.
  std::uint8_t Look(std::uint8_t byte) const { return look_[byte]; }
  // What a typed byte 0x80 to 0xFF stands for (0: nothing); read only
  // outside UTF-8 in a set of one byte a character.
  const std::array<char32_t, 128>& upper_half() const { return typed_; }

  // Whether a character of the set may take several bytes (Big5, GBK,
  // GB18030, Shift_JIS, the EUC sets): typed text is then read by Read.
  bool multibyte() const { return reader_ != nullptr; }
  // The character at the front of bytes: Incomplete while the bytes that
  // follow decide, and otherwise the same whatever comes after, so that
  // reads split anywhere give the same characters.
  // Pre: multibyte(), bytes starts with a byte of 0x80 or above.
  SetCharacter Read(std::string_view bytes) const;

 private:
  // The most bytes the terminal is sent for one glyph.
  static constexpr std::size_t kMaxSent = 4;

  Charset() = default;
  void Derive();
  static void AppendUtf8Glyph(std::string& out, std::uint8_t byte);

  bool utf8_ = false;
  std::array<std::array<char, kMaxSent>, 256> sent_{};  // without UTF-8
  std::array<std::uint8_t, 256> look_{};
  std::array<std::uint8_t, 256> length_{};
  std::array<char32_t, 128> typed_{};
  std::shared_ptr<const Converter> reader_;  // from the set, when multibyte

  friend std::optional<Charset> CharsetFromIconv(const char*,
                                                 const std::bitset<256>&);
};

// The set iconv knows by this name (as nl_langinfo(CODESET) gives it);
// nullopt where iconv cannot convert it. In a one-byte set, bytes 0x80 to
// 0x9F are C1 controls and are never sent. In a set of several bytes a
// character, a glyph the set gives several bytes is sent only where wide
// does not hold its code page 437 byte: wide marks the glyphs the locale
// shows in other than one cell, which would shift the form.
std::optional<Charset> CharsetFromIconv(const char* codeset,
                                        const std::bitset<256>& wide = {});

}  // namespace terminal
