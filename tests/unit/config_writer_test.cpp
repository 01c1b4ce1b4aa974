#include "config/config_writer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "config/config_record.h"
#include "config/item_reader.h"

namespace config {
namespace {

using namespace std::string_literals;

// Field indexes of each kind, to keep the tables readable.
constexpr std::size_t kSysopName = 0;          // free text, 30, trimmed
constexpr std::size_t kAreaCode = 1;           // 3, written exactly
constexpr std::size_t kAllowLongDistance = 2;  // 1, written exactly

TEST(EncodeLine, UsualValuesAreWrittenBare) {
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
      {kSysopName, "O\"Brien", "O\"Brien"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(EncodeLine(c.field, c.text), c.line);
  }
}

TEST(EncodeLine, ValuesThatWouldReadBackDifferentlyAreQuoted) {
  const struct {
    std::size_t field;
    std::string text;
    std::string line;
  } cases[] = {
      {kSysopName, "Smith, John", "\"Smith, John\""},
      {kSysopName, "a\r\nb", "\"a\r\nb\""},
      {kSysopName, "a\rb", "\"a\rb\""},
      {kSysopName, "a\nb", "\"a\nb\""},
      // What the reading would drop anyway is left out of the quotes.
      {kAreaCode, " \t1, ", "\"1,\""},
      {kAreaCode, "\t,\t ", "\",\t\""},
      {kSysopName, "a\0b,"s, "\"ab,\""},
      {kSysopName,
       "a\x1A"
       "b",
       "\"ab\""},
      // A leading quote; with a quote inside a quoted item as well, each
      // becomes an apostrophe.
      {kSysopName, "\"Bob\"", "\"'Bob'\""},
      {kAreaCode, " \t\"x", "\"'x\""},
      {kSysopName, "a\"b,c", "\"a'b,c\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(EncodeLine(c.field, c.text), c.line);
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

// The record that loading these bytes gives, or a failure if an item is
// missing or anything but line ends follows the twelfth.
testing::AssertionResult LoadsAs(std::string_view bytes,
                                 const FieldTexts& expected) {
  ItemReader reader;
  for (std::size_t i = 0; i <= kFieldCount; ++i) {
    reader.BeginItem(i < kFieldCount ? kFields[i].width : 1);
    std::size_t used = 0;
    ItemReader::Status status = reader.Feed(bytes, used);
    bytes.remove_prefix(used);
    if (status == ItemReader::Status::NeedMore) status = reader.Finish();
    if (i == kFieldCount) {
      if (status == ItemReader::Status::PastEnd) break;
      return testing::AssertionFailure() << "a thirteenth item";
    }
    if (status != ItemReader::Status::Done) {
      return testing::AssertionFailure() << "no item " << i + 1;
    }
    if (reader.value() != expected[i]) {
      return testing::AssertionFailure()
             << "item " << i + 1 << " is "
             << testing::PrintToString(reader.value()) << ", expected "
             << testing::PrintToString(expected[i]);
    }
  }
  return testing::AssertionSuccess();
}

std::string_view Trim(std::string_view text, std::string_view leading,
                      std::string_view trailing) {
  const std::size_t first = text.find_first_not_of(leading);
  if (first == std::string_view::npos) return {};
  text.remove_prefix(first);
  return text.substr(0, text.find_last_not_of(trailing) + 1);
}

// What the next load must give for a field's text: the save's own trimming,
// then what reading an item drops at either end. Only where a quote would
// otherwise cut the value short does it become an apostrophe.
std::string LoadedValue(std::size_t field, std::string_view text) {
  if (kFields[field].trimmed_on_save) text = Trim(text, " ", " ");
  const bool needs_quotes = text.find_first_of(",\r\n") != text.npos ||
                            Trim(text, " \t", "").starts_with('"');
  std::string value(Trim(text, " \t", " "));
  if (needs_quotes) {
    for (char& byte : value) byte = byte == '"' ? '\'' : byte;
  }
  return FitToWidth(value, kFields[field].width);
}

testing::AssertionResult RoundTrips(const FieldTexts& texts) {
  FieldTexts expected;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    expected[i] = LoadedValue(i, texts[i]);
  }
  const SaveImage image = BuildSaveImage(texts);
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
