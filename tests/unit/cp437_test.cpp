/*
 * Checks the mapping between code page 437 bytes and characters both ways, and the UTF-8 encoder.
 * The upper half is compared with a literal table and some low bytes with single pictures; the way
 * back is then tested by feeding it the forward results. It is not a full inverse: the pictures of
 * control bytes map forward but give no byte when typed.
 */
#include "terminal/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace terminal {
namespace {

// The upper half as Python's 'cp437' codec decodes it, 0x80 to 0xFF.
constexpr std::u32string_view kUpperHalf =
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

TEST(Cp437Glyph, UpperHalfMatchesTheStandardMapping) {
  // The table is indexed by byte - 0x80, so one lost or doubled character would shift the
  // comparisons after it; a wrong length stops the test here.
  ASSERT_EQ(kUpperHalf.size(), 128u);
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(byte)),
              kUpperHalf[static_cast<std::size_t>(byte - 0x80)]);
  }
}

TEST(Cp437Glyph, LowBytesShowThePcFontPictures) {
  const struct {
    std::uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'},
      {0x10, U'\u25BA'}, {0x11, U'\u25C4'}, {0x1A, U'\u2192'},
      {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},
      {0x7E, U'~'},      {0x7F, U'\u2302'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(Cp437Glyph(c.byte), c.glyph);
  }
}

TEST(Cp437FromTyped, EveryCharacterByteRoundTrips) {
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    // 0x7F shows U+2302, which gives no byte when typed, so it cannot round trip.
    if (byte == 0x7F) continue;
    SCOPED_TRACE(byte);
    EXPECT_EQ(Cp437FromTyped(Cp437Glyph(static_cast<std::uint8_t>(byte))),
              byte);
  }
}

TEST(Cp437FromTyped, ControlPicturesAndControlsAreNotTyped) {
  // A typed picture of a control byte must never become that key.
  for (int byte = 0x01; byte < 0x20; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(Cp437FromTyped(Cp437Glyph(static_cast<std::uint8_t>(byte))),
              std::nullopt);
    EXPECT_EQ(Cp437FromTyped(static_cast<char32_t>(byte)), std::nullopt);
  }
  EXPECT_EQ(Cp437FromTyped(U'\u2302'), std::nullopt);  // the picture of 0x7F
  EXPECT_EQ(Cp437FromTyped(0x7F), std::nullopt);
  EXPECT_EQ(Cp437FromTyped(0x00), std::nullopt);
  EXPECT_EQ(Cp437FromTyped(U' '), 0x20);  // not 0x00, which also shows blank
  EXPECT_EQ(Cp437FromTyped(U'€'), std::nullopt);
  EXPECT_EQ(Cp437FromTyped(0x110000), std::nullopt);
}

TEST(Cp437AppendUtf8, EncodesEachLength) {
  // U+00E9 is 00011 101001 in bits, which gives 0xC3 0xA9; U+07FF is the last code point that fits
  // in two bytes.
  const struct {
    char32_t code_point;
    std::string_view bytes;
  } cases[] = {
      {U'A', "A"},
      {U'\u00E9', "\xC3\xA9"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u20AC', "\xE2\x82\xAC"},
      {U'\uFFFD', "\xEF\xBF\xBD"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    // The string starts non-empty so that an encoder that overwrites instead of appending fails.
    std::string out = "x";
    AppendUtf8(out, c.code_point);
    EXPECT_EQ(out, "x" + std::string(c.bytes));
  }
}

}  // namespace
}  // namespace terminal
