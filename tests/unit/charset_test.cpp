/*
 * Checks what a Charset sends to the terminal for each byte of a value in code page 437, and how
 * bytes typed in a set lead back to that code page. Expected bytes come from the two glyph tables
 * or stand beside each case; sets other than UTF-8, code page 437 and ASCII are built by iconv
 * through FromIconv, so the tests need those conversions on the machine. Other tests have no
 * expected text: they run over all 256 bytes and hold Append, Length, Look and Read against one
 * another.
 */
#include "terminal/charset.h"

#include <gtest/gtest.h>

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cp437.h"

namespace terminal {
namespace {

// What the terminal shows for the bytes 0x01 to 0xFF, one after another.
constexpr std::string_view kEveryGlyphInUtf8 =
    "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ "
    "!\"#$%&'()*+,-./0123456789:;<=>?@"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~⌂Ç"
    "üéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒá"
    "íóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└"
    "┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀α"
    "ßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// The same in ISO-8859-1, written here in UTF-8: the glyphs it has.
constexpr std::string_view kEveryGlyphInLatin1 =
    "???????????????????¶§?????????? "
    "!\"#$%&'()*+,-./0123456789:;<=>?@"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~?Ç"
    "üéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥??á"
    "íóúñÑªº¿?¬½¼¡«»?????????????????"
    "????????????????????????????????"
    "ß????µ??????????±????÷?°?·??²?\u00A0";

// UTF-8 text of code points below 0x100 as Latin-1 bytes.
std::string Latin1(std::string_view utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      bytes.push_back(static_cast<char>(lead));
    } else {
      // Steps over the second byte, so every character outside ASCII must have two, as those below
      // 0x100 have; a three-byte ☺ would be split wrongly.
      const auto next = static_cast<unsigned char>(utf8[++i]);
      // For é, 0xC3 0xA9: 0x03 shifted by six is 0xC0, and 0xC0 | 0x29 gives 0xE9.
      bytes.push_back(static_cast<char>(((lead & 0x1F) << 6) | (next & 0x3F)));
    }
  }
  return bytes;
}

std::string EveryGlyph(const Charset& charset) {
  std::string out;
  // An int counts, since a std::uint8_t would wrap from 0xFF to 0 and never end the loop. Byte 0
  // is left out: it shows as a blank and is checked apart.
  for (int byte = 0x01; byte <= 0xFF; ++byte) {
    charset.Append(out, static_cast<std::uint8_t>(byte));
  }
  return out;
}

// A conversion that iconv lacks fails the test, and ASCII stands in so that the other cases still
// run. Each bit of wide stands for a byte of code page 437 whose glyph the locale shows wider than
// one cell.
Charset FromIconv(const char* codeset, const std::bitset<256>& wide = {}) {
  const std::optional<Charset> charset = CharsetFromIconv(codeset, wide);
  EXPECT_TRUE(charset.has_value()) << "iconv cannot convert " << codeset;
  return charset.value_or(Charset::Ascii());
}

TEST(Charset, EveryByteOfAValueAsEachSetShowsIt) {
  // One '?' for each of 0x01 to 0x1F. With the 224 bytes from 0x20 on that makes 255, as many as
  // EveryGlyph appends.
  std::string cp437(31, '?');
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    cp437.push_back(byte == 0x7F ? '?' : static_cast<char>(byte));
  }
  std::string ascii(31, '?');
  for (int byte = 0x20; byte <= 0x7E; ++byte) {
    ascii.push_back(static_cast<char>(byte));
  }
  ascii.append(129, '?');
  const struct {
    std::string_view name;
    Charset charset;
    std::string sent;
  } cases[] = {
      {"UTF-8", Charset::Utf8(), std::string(kEveryGlyphInUtf8)},
      {"ISO-8859-1", FromIconv("ISO-8859-1"), Latin1(kEveryGlyphInLatin1)},
      {"CP437", Charset::Cp437(), cp437},
      {"ASCII", Charset::Ascii(), ascii},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EveryGlyph(c.charset), c.sent);
    std::string blank;
    c.charset.Append(blank, 0x00);
    EXPECT_EQ(blank, " ");
  }
}

// Glyphs of several bytes in sets made for them, one cell wide in the
// locale or not: whole characters of the set where it has them and they
// fit one cell, '?' for the rest.
TEST(Charset, GlyphsOfSeveralBytesWhereTheyFitOneCell) {
  std::bitset<256> plus_minus_wide;
  plus_minus_wide.set(0xF1);
  const struct {
    std::string_view name;
    Charset charset;
    std::uint8_t byte;
    std::string_view sent;
  } cases[] = {
      {"± in Big5", FromIconv("BIG5"), 0xF1, "\xa1\xd3"},
      {"a box line in Big5", FromIconv("BIG5"), 0xC4, "\xa2\x77"},
      {"α in Big5", FromIconv("BIG5"), 0xE0, "\xa3\x5c"},
      {"Ç, which Big5 lacks", FromIconv("BIG5"), 0x80, "?"},
      {"☺, which Big5 lacks", FromIconv("BIG5"), 0x01, "?"},
      {"± where the locale shows it wide", FromIconv("BIG5", plus_minus_wide),
       0xF1, "?"},
      {"a box line beside it", FromIconv("BIG5", plus_minus_wide), 0xC4,
       "\xa2\x77"},
      {"Ç in GB18030", FromIconv("GB18030"), 0x80, "\x81\x30\x87\x35"},
      {"± in Shift_JIS", FromIconv("SHIFT_JIS"), 0xF1, "\x81\x7d"},
      {"Ç in EUC-JP", FromIconv("EUC-JP"), 0x80, "\x8f\xaa\xae"},
      // iconv holds ê back for a mark that may follow it
      {"ê in Big5-HKSCS", FromIconv("BIG5-HKSCS"), 0x88, "\x88\xa7"},
      {"an ASCII letter", FromIconv("BIG5"), 'A', "A"},
      {"blank", FromIconv("BIG5"), 0x00, " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.charset.multibyte());
    std::string sent;
    c.charset.Append(sent, c.byte);
    EXPECT_EQ(sent, c.sent);
    // Length has to foretell how many bytes Append writes: 4 for Ç in GB18030, 1 for a '?'.
    EXPECT_EQ(c.charset.Length(c.byte), c.sent.size());
  }
}

TEST(Charset, NoSetSendsAControlByteOrPartOfACharacter) {
  const Charset charsets[] = {
      Charset::Utf8(),          Charset::Cp437(),
      Charset::Ascii(),         FromIconv("ISO-8859-1"),
      FromIconv("ISO-8859-15"), FromIconv("KOI8-R"),
      FromIconv("BIG5"),        FromIconv("GB18030"),
      FromIconv("SHIFT_JIS"),   FromIconv("EUC-JP"),
      FromIconv("EUC-KR"),      FromIconv("BIG5-HKSCS")};
  for (const Charset& charset : charsets) {
    for (int byte = 0; byte <= 0xFF; ++byte) {
      std::string out;
      charset.Append(out, static_cast<std::uint8_t>(byte));
      SCOPED_TRACE(testing::Message() << "byte " << byte);
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(out.size(), charset.Length(static_cast<std::uint8_t>(byte)));
      for (const char sent : out) {
        const auto value = static_cast<unsigned char>(sent);
        EXPECT_TRUE(value >= 0x20 && value != 0x7F) << static_cast<int>(value);
        // C1 controls, outside UTF-8 and code page 437; inside a character
        // of several bytes they are no controls.
        if (!charset.utf8() && charset.upper_half()[0] != Cp437Glyph(0x80) &&
            out.size() == 1) {
          // The first entry of upper_half is the character of byte 0x80, so the condition above
          // knows code page 437 by its Ç. There 0x80 to 0x9F are glyphs, such as é at 0x82.
          EXPECT_FALSE(value >= 0x80 && value <= 0x9F)
              << static_cast<int>(value);
        }
      }
      // What was sent must read back as one whole character with the same glyph. '?' and plain
      // ASCII are passed over, since they start below 0x80.
      if (charset.multibyte() && static_cast<unsigned char>(out[0]) >= 0x80) {
        EXPECT_EQ(charset.Read(out),
                  (SetCharacter{SetCharacter::Kind::Whole, out.size(),
                                Cp437Glyph(static_cast<std::uint8_t>(byte))}));
      }
    }
  }
}

// Bytes that show alike have one look, and a look shows as its bytes do.
TEST(Charset, LooksStandForWhatIsShown) {
  for (const Charset& charset :
       {Charset::Utf8(), Charset::Ascii(), FromIconv("ISO-8859-1"),
        FromIconv("BIG5"), FromIconv("GB18030")}) {
    for (int a = 0; a <= 0xFF; ++a) {
      const auto byte = static_cast<std::uint8_t>(a);
      std::string sent;
      std::string sent_by_look;
      charset.Append(sent, byte);
      charset.Append(sent_by_look, charset.Look(byte));
      EXPECT_EQ(sent, sent_by_look) << a;
      // With b below a each pair is compared once. In ASCII 0x01, 0x3F and 0x80 are all sent as
      // '?', so the three must share one look; where the text differs the looks must differ too.
      for (int b = 0; b < a; ++b) {
        std::string other;
        charset.Append(other, static_cast<std::uint8_t>(b));
        EXPECT_EQ(other == sent, charset.Look(static_cast<std::uint8_t>(b)) ==
                                     charset.Look(byte))
            << a << " " << b;
      }
    }
  }
}

TEST(Charset, TypedBytesAreTheSetsCharacters) {
  const Charset latin1 = FromIconv("ISO-8859-1");
  const Charset latin9 = FromIconv("ISO-8859-15");
  const Charset cp437 = Charset::Cp437();
  const Charset cp1258 = FromIconv("CP1258");
  const struct {
    std::string_view name;
    const Charset& charset;
    std::uint8_t typed;
    std::optional<std::uint8_t> cp437_byte;
  } cases[] = {
      {"é in Latin-1", latin1, 0xE9, 0x82},
      {"£ in Latin-1", latin1, 0xA3, 0x9C},
      {"ñ in Latin-9", latin9, 0xF1, 0xA4},
      {"½ in Latin-1", latin1, 0xBD, 0xAB},
      {"œ in Latin-9: no glyph", latin9, 0xBD, std::nullopt},
      {"¤ in Latin-1: no glyph", latin1, 0xA4, std::nullopt},
      {"a C1 control", latin1, 0x9B, std::nullopt},
      {"code page 437 itself", cp437, 0xB3, 0xB3},
      {"code page 437 é", cp437, 0x82, 0x82},
      // iconv holds a letter of CP1258 back for a mark that may follow it
      {"â in CP1258", cp1258, 0xE2, 0x83},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The table begins at 0x80: é typed in Latin-1 as 0xE9 is entry 0x69, U+00E9, which
    // Cp437FromTyped turns into 0x82. An entry of 0 means the set has no character for that byte
    // alone.
    const char32_t character = c.charset.upper_half()[c.typed - 0x80u];
    const std::optional<std::uint8_t> byte =
        character == 0 ? std::nullopt : Cp437FromTyped(character);
    EXPECT_EQ(byte, c.cp437_byte);
  }
  EXPECT_EQ(latin9.upper_half()[0xA4 - 0x80], U'€');
  const Charset ascii = Charset::Ascii();
  for (const char32_t character : ascii.upper_half()) {
    EXPECT_EQ(character, 0u);
  }
}

TEST(Charset, OnlyASetOfSeveralBytesACharacterReadsThemSo) {
  for (const char* codeset : {"BIG5", "BIG5-HKSCS", "GBK", "GB18030",
                              "SHIFT_JIS", "EUC-JP", "EUC-KR", "EUC-TW"}) {
    EXPECT_TRUE(FromIconv(codeset).multibyte()) << codeset;
  }
  // CP1258 and TCVN hold a letter back for a mark, but take one byte each.
  for (const char* codeset :
       {"ISO-8859-1", "KOI8-R", "CP1252", "CP1258", "TCVN5712-1", "IBM437"}) {
    EXPECT_FALSE(FromIconv(codeset).multibyte()) << codeset;
  }
  // UTF-8 answers false although it sends ☺ as three bytes, so multibyte() does not cover every
  // set that sends several bytes.
  EXPECT_FALSE(Charset::Utf8().multibyte());
  EXPECT_FALSE(Charset::Cp437().multibyte());
}

TEST(Charset, NoConversionForAnUnknownSet) {
  // Called directly, since FromIconv counts an empty result as a failure.
  EXPECT_FALSE(CharsetFromIconv("NO-SUCH-CHARSET-HERE").has_value());
}

}  // namespace
}  // namespace terminal
