#include "config/config_writer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "config/config_record.h"
#include "config/item_stream.h"

namespace config {
namespace {

using namespace std::string_literals;

// Field indexes of each kind, to keep the tables readable.
constexpr std::size_t kSysopName = 0;            // free text, 30, trimmed
constexpr std::size_t kAreaCode = 1;             // 3, written exactly
constexpr std::size_t kAllowLongDistance = 2;    // 1, written exactly
constexpr std::size_t kAddAreaCodeLocalLD = 11;  // 1, the last line

// The record that loading these bytes gives, or a failure if an item is
// missing or anything but line ends follows the twelfth.
testing::AssertionResult LoadsAs(std::string_view bytes,
                                 const FieldTexts& expected) {
  ItemStream stream = ItemStream::Over(bytes);
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (!stream.Next(kFields[i].width)) {
      return testing::AssertionFailure() << "no item " << i + 1;
    }
    if (stream.value() != expected[i]) {
      return testing::AssertionFailure()
             << "item " << i + 1 << " is "
             << testing::PrintToString(stream.value()) << ", expected "
             << testing::PrintToString(expected[i]);
    }
  }
  if (stream.Next(1)) return testing::AssertionFailure() << "a thirteenth item";
  return testing::AssertionSuccess();
}

TEST(EncodeLine, UsualValuesAreWrittenAsTheyAre) {
  const struct {
    std::size_t field;
    std::string text;
    std::string line;
  } cases[] = {
      {kAreaCode, "81 ", "81 "},
      {kAreaCode, " 81", " 81"},
      {kAreaCode, "12345", "12345"},  // longer than the width: in full
      {kAllowLongDistance, " ", " "},
      {kAllowLongDistance, "", ""},
      {kSysopName, "AB" + std::string(28, ' '), "AB"},
      {kSysopName, "   AB  ", "AB"},
      {kSysopName, "     ", ""},
      {kSysopName, "", ""},
      {kSysopName, "\tA B\t", "\tA B\t"},  // only spaces are trimmed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(EncodeLine(c.field, c.text), c.line);
  }
}

// Every other value holds a comma, so it is written quoted, and it reads as
// itself only if the reading of its line begins at the line's first byte:
// any value before it that ends anywhere else shows.
const FieldTexts kFragileOthers = {"Smith, John", "81,",     "Y,",        "N,",
                                   "Y,",          "10, new", "99, sysop", "30,",
                                   "20, up",      "3,",      "30,",       "N,"};

// Bare where the bare bytes do no harm, whatever they read back as; quoted,
// each double quote an apostrophe, where they would shift a later line or
// run into the end of the data. Each value is saved among eleven others
// and the file loaded again.
TEST(EncodeLine, QuotedOnlyWhereTheBareBytesWouldDoHarm) {
  const struct {
    std::size_t field;
    std::string text;
    std::string line;      // as the save writes it, before CR LF
    std::string loads_as;  // before it is cut to the field's width
  } cases[] = {
      // Harmless bare.
      {kSysopName, "\"Ab\"", "\"Ab\"", "Ab"},
      {kSysopName, "He said \"hi\"", "He said \"hi\"", "He said \"hi\""},
      {kSysopName, "O\"Brien", "O\"Brien", "O\"Brien"},
      {kSysopName, "\"a,b\"", "\"a,b\"", "a,b"},
      {kAreaCode, "\"8\" ", "\"8\" ", "8"},
      {kSysopName, "\t\"a b\" c", "\t\"a b\" c", "a b"},
      {kSysopName, "a\nb", "a\nb", "ab"},
      {kSysopName, "a\0b"s, "a\0b"s, "ab"},
      // Harmful bare.
      {kSysopName, "Smith, John", "\"Smith, John\"", "Smith, John"},
      {kSysopName, "\"Abc", "\"'Abc\"", "'Abc"},
      {kSysopName, "\"Ab\"cd", "\"'Ab'cd\"", "'Ab'cd"},
      {kSysopName, "a,b\"c", "\"a,b'c\"", "a,b'c"},
      {kSysopName, "\t\"a,b\"", "\"'a,b'\"", "'a,b'"},
      {kSysopName, "a\r\nb", "\"a\r\nb\"", "a\r\nb"},
      {kSysopName, "a\rb", "\"a\rb\"", "a\rb"},
      // An LF at the end would join the next line to this one; after a
      // closing quote, it would have the next line read from the middle of
      // an item.
      {kSysopName, "a\n", "\"a\n\"", "a\n"},
      {kSysopName, "\"Ab\"\n", "\"'Ab'\n\"", "'Ab'\n"},
      // What the reading would drop anyway is left out of the quotes.
      {kAreaCode, " \t1, ", "\"1,\"", "1,"},
      {kAreaCode, "\t,\t ", "\",\t\"", ",\t"},
      {kSysopName, "a\0b,"s, "\"ab,\"", "ab,"},
      {kSysopName,
       "a\x1A"
       "b",
       "\"ab\"", "ab"},
      // The last line too must not run into the end of the data.
      {kAddAreaCodeLocalLD, "\"Y", "\"'Y\"", "'Y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(EncodeLine(c.field, c.text), c.line);
    FieldTexts texts = kFragileOthers;
    texts[c.field] = c.text;
    FieldTexts expected;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      expected[i] = FitToWidth(i == c.field ? c.loads_as : kFragileOthers[i],
                               kFields[i].width);
    }
    const SaveImage image = BuildSaveImage(texts);
    EXPECT_TRUE(LoadsAs(image.bytes, expected))
        << " for the save image " << testing::PrintToString(image.bytes);
  }
}

// The decision alone, on bytes as they would stand in the line: the item
// must end at this line's CR LF whatever the next line holds, and must not
// run into the end of the data.
TEST(HarmlessBare, EndsExactlyAtTheLineEnd) {
  const struct {
    std::string bytes;
    bool harmless;
  } cases[] = {
      {"", true},
      {"   ", true},
      {"\"Ab\"", true},
      {"\"Ab\"  ", true},
      {"a\nb", true},
      {"\"Abc", false},
      {"a,b", false},
      {"a\rb", false},
      {"a\n", false},
      // Harmless before most lines; a next line that is a quoted item with
      // a comma would be read from inside an item and come apart.
      {"\"Ab\"\n", false},
      {"ab\x1a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(HarmlessBare(c.bytes), c.harmless);
  }
}

TEST(BuildSaveImage, TwelveLinesEachEndingInCrLf) {
  const FieldTexts texts = {"  Joe Sysop  ", "81 ", "Y", "N",  "", "10", "99",
                            "30 ",           "",    "3", "15", "Y"};
  const SaveImage image = BuildSaveImage(texts);
  EXPECT_EQ(image.bytes,
            "Joe Sysop\r\n81 \r\nY\r\nN\r\n\r\n10\r\n99\r\n30 \r\n\r\n"
            "3\r\n15\r\nY\r\n");
  const std::array<std::size_t, kFieldCount> line_ends = {
      11, 16, 19, 22, 24, 28, 32, 37, 39, 42, 46, 49};
  EXPECT_EQ(image.line_ends, line_ends);
}

std::string_view Trim(std::string_view text, std::string_view leading,
                      std::string_view trailing) {
  const std::size_t first = text.find_first_not_of(leading);
  if (first == std::string_view::npos) return {};
  text.remove_prefix(first);
  return text.substr(0, text.find_last_not_of(trailing) + 1);
}

// What the next load must give for a field's text, written as line. A text
// with no byte that means more to the reading than a character is written
// as it is and comes back as itself. Any other text, where it is written
// bare, comes back as its line alone reads, so that nothing moves to
// another field; where it is quoted, it comes back whole, each double quote
// an apostrophe.
testing::AssertionResult ExpectedLoad(std::size_t field, std::string_view text,
                                      std::string_view line,
                                      std::string& expected) {
  if (kFields[field].trimmed_on_save) text = Trim(text, " ", " ");
  const std::size_t width = kFields[field].width;
  const bool plain = text.find_first_of(",\r\n") == text.npos &&
                     !Trim(text, " \t", "").starts_with('"');
  if (plain || line == text) {
    if (plain && line != text) {
      return testing::AssertionFailure()
             << "a plain text quoted: " << testing::PrintToString(line);
    }
    if (plain) {
      expected = FitToWidth(Trim(text, " \t", " "), width);
      return testing::AssertionSuccess();
    }
    const std::string own_line = std::string(line) + "\r\n";
    ItemStream alone = ItemStream::Over(own_line);
    if (!alone.Next(width)) return testing::AssertionFailure() << "no item";
    expected = alone.value();
    return testing::AssertionSuccess();
  }
  std::string value(Trim(text, " \t", " "));
  for (char& byte : value) byte = byte == '"' ? '\'' : byte;
  if (line != "\"" + value + "\"") {
    return testing::AssertionFailure()
           << "written as " << testing::PrintToString(line);
  }
  expected = FitToWidth(value, width);
  return testing::AssertionSuccess();
}

testing::AssertionResult RoundTrips(const FieldTexts& texts) {
  const SaveImage image = BuildSaveImage(texts);
  FieldTexts expected;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const std::string_view line =
        std::string_view(image.bytes)
            .substr(line_start, image.line_ends[i] - 2 - line_start);
    line_start = image.line_ends[i];
    testing::AssertionResult encoded =
        ExpectedLoad(i, texts[i], line, expected[i]);
    if (!encoded) {
      return encoded << " for field " << i + 1 << ", text "
                     << testing::PrintToString(texts[i]);
    }
  }
  return LoadsAs(image.bytes, expected)
         << " for the save image " << testing::PrintToString(image.bytes);
}

TEST(BuildSaveImage, EveryFieldReadsBackOnItsOwnLine) {
  const FieldTexts texts = {"Smith, John",     "8,1",        "\"",   "\r", "\n",
                            "\"quoted\" tail", "  \t, \t  ", "\t\"", ",",  "\"",
                            "a\r\nb",          "\t"};
  EXPECT_TRUE(RoundTrips(texts));
}

// Every text of up to four bytes from the bytes that matter, in every
// field at once: any one that splits or merges a line shifts field 1.
TEST(BuildSaveImage, AllShortTextsReadBack) {
  constexpr std::string_view kAlphabet = "a \t,\"\r\n";
  std::string text;
  const auto visit = [&](const auto& self, std::size_t length) -> void {
    FieldTexts texts;
    texts.fill(text);
    ASSERT_TRUE(RoundTrips(texts));
    if (length == 4) return;
    for (const char byte : kAlphabet) {
      text.push_back(byte);
      self(self, length + 1);
      text.pop_back();
    }
  };
  visit(visit, 0);
}

TEST(BuildSaveImage, RandomRecordsReadBack) {
  constexpr std::string_view kAlphabet = "a \t,\"\r\n";
  std::mt19937 random(2024);
  std::uniform_int_distribution<std::size_t> letter(0, kAlphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 36);
  for (int round = 0; round < 5000; ++round) {
    FieldTexts texts;
    for (auto& text : texts) {
      for (std::size_t n = length(random); n > 0; --n) {
        text += kAlphabet[letter(random)];
      }
    }
    ASSERT_TRUE(RoundTrips(texts));
  }
}

}  // namespace
}  // namespace config
