// The UTF-8 encoding's rules for one character, in one place for the
// reader of typed keys and for the check of a file saved by another
// editor: which lead byte begins how many bytes, and which second bytes
// may follow it (no overlong forms, no surrogates, nothing past U+10FFFF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

struct Utf8Character {
  enum class Kind : std::uint8_t {
    Whole,       // code_point, in used bytes
    Incomplete,  // the bytes end before it does
    Invalid,     // used bytes that are no character
    // The byte after used cannot go on with what they began but may begin
    // a character, or anything else, of its own.
    Cut,
  };
  Kind kind;
  std::size_t used;
  char32_t code_point = 0;
};

namespace utf8_detail {

struct Lead {
  unsigned char first_lead;
  unsigned char last_lead;
  std::size_t length;
  unsigned char second_low;
  unsigned char second_high;
};

inline constexpr Lead kLeads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

constexpr bool IsContinuation(unsigned char byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

}  // namespace utf8_detail

// The character at the front of bytes. Pre: bytes is not empty.
constexpr Utf8Character ReadUtf8(std::string_view bytes) {
  using Kind = Utf8Character::Kind;
  const auto at = [&](std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
  };
  const unsigned char lead = at(0);
  if (lead < 0x80) return {Kind::Whole, 1, lead};
  for (const utf8_detail::Lead& row : utf8_detail::kLeads) {
    if (lead < row.first_lead || lead > row.last_lead) continue;
    char32_t code_point = lead & (0x7F >> row.length);
    for (std::size_t k = 1; k < row.length; ++k) {
      if (k == bytes.size()) return {Kind::Incomplete, k};
      const unsigned char byte = at(k);
      const unsigned char low = k == 1 ? row.second_low : 0x80;
      const unsigned char high = k == 1 ? row.second_high : 0xBF;
      if (byte < low || byte > high) {
        return {utf8_detail::IsContinuation(byte) ? Kind::Invalid : Kind::Cut,
                k};
      }
      code_point = (code_point << 6) | (byte & 0x3F);
    }
    return {Kind::Whole, row.length, code_point};
  }
  return {Kind::Invalid, 1};
}

}  // namespace platform
