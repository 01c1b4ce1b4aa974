#include "config/item_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_record.h"
#include "config/item_stream.h"

namespace config {
namespace {

using namespace std::string_literals;
using Status = ItemReader::Status;

// How a test cuts the bytes into the pieces it feeds.
enum class Cut { Whole, Bytes, Random };

std::vector<std::string_view> Chunks(std::string_view bytes, Cut cut,
                                     unsigned seed = 0) {
  std::vector<std::string_view> chunks;
  std::mt19937 random(seed);
  // Empty pieces too: a Feed of nothing must change nothing.
  std::uniform_int_distribution<std::size_t> length(0, 7);
  while (!bytes.empty()) {
    std::size_t size = bytes.size();
    if (cut == Cut::Bytes) size = 1;
    if (cut == Cut::Random) size = std::min(size, length(random));
    chunks.push_back(bytes.substr(0, size));
    bytes.remove_prefix(size);
  }
  return chunks;
}

// Reads items of the given width until one finds the end of data, and
// returns the values of those before it. The stream throws if the reader
// takes more than it is given or drops bytes it was given.
std::vector<std::string> ReadAll(const std::vector<std::string_view>& chunks,
                                 std::size_t width) {
  std::vector<std::string> items;
  std::size_t next_chunk = 0;
  ItemStream stream([&]() -> std::optional<std::string_view> {
    if (next_chunk == chunks.size()) return std::nullopt;
    return chunks[next_chunk++];
  });
  for (int item = 0; item < 64; ++item) {
    if (!stream.Next(width)) return items;
    items.push_back(stream.value());
  }
  ADD_FAILURE() << "no end of data after 64 items";
  return items;
}

// An item with where it lay, as the stream reports it counting lines.
struct Placed {
  std::string value;
  ItemSpan span;
  std::size_t first_line;
  std::size_t last_line;
  friend bool operator==(const Placed&, const Placed&) = default;
};

void PrintTo(const Placed& p, std::ostream* out) {
  *out << testing::PrintToString(p.value) << " [" << p.span.begin << ", "
       << p.span.end << ") " << (p.span.quoted ? "quoted " : "") << "ending "
       << static_cast<int>(p.span.ending) << ", lines " << p.first_line
       << " to " << p.last_line;
}

std::vector<Placed> ReadPlaced(const std::vector<std::string_view>& chunks,
                               std::size_t width) {
  std::vector<Placed> items;
  std::size_t next_chunk = 0;
  ItemStream stream(
      [&]() -> std::optional<std::string_view> {
        if (next_chunk == chunks.size()) return std::nullopt;
        return chunks[next_chunk++];
      },
      ItemStream::Lines::Counted);
  while (items.size() < 64 && stream.Next(width)) {
    items.push_back({stream.value(), stream.span(), stream.first_line(),
                     stream.last_line()});
  }
  return items;
}

std::vector<std::string> Fitted(const std::vector<std::string>& values,
                                std::size_t width) {
  std::vector<std::string> fitted;
  for (const auto& value : values) fitted.push_back(FitToWidth(value, width));
  return fitted;
}

struct ReadCase {
  std::string bytes;
  std::vector<std::string> items;  // the values before the end of data
  std::size_t width = 12;
};

const ReadCase kReadCases[] = {
    // Quoted: everything up to the closing quote, untrimmed, NUL dropped.
    {"\"a,b\r\nc d\"\r\nx\r\n", {"a,b\r\nc d", "x"}},
    {"\" a \"\r\n", {" a "}},
    {"\"a\0b\"\r\n"s, {"ab"}},
    {"  \"a\"\r\n", {"a"}},
    {"\"\"\r\n", {""}},
    {"\"abc\r\ndef", {"abc\r\ndef"}},
    // After the closing quote: spaces, then a comma or CR (LF) is consumed,
    // any other byte begins the next item.
    {"\"a\"  ,b\r\n", {"a", "b"}},
    {"\"a\"  \r\nb\r\n", {"a", "b"}},
    {"\"a\"\rb\r", {"a", "b"}},
    {"\"a\"\r\n\r\n", {"a", ""}},
    {"\"a\" xy,z\r\n", {"a", "xy", "z"}},
    {"\"a\"\"b\"\r\n", {"a", "b"}},
    {"\"a\",,b", {"a", "", "b"}},
    // Unquoted: a comma ends the item, a CR ends it and takes an LF along.
    {"a,b\r\n", {"a", "b"}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\rb\r", {"a", "b"}},
    {"a\r\rb", {"a", "", "b"}},
    {"a\r\n\nb\r\n", {"a", "b"}},
    // An LF is dropped, and so is a CR right after it.
    {"a\nb\r\n", {"ab"}},
    {"a\n\rb\r\n", {"ab"}},
    {"a\n\n\rb\r", {"ab"}},
    {"a\n\r\rb", {"a", "b"}},
    {"a\n\0\rb"s, {"a", "b"}},
    {"a\nb\nc\n", {"abc"}},
    // NUL dropped; tabs kept inside and at the end; leading blanks removed.
    {"a\0b\r\n"s, {"ab"}},
    {"\0\r\n"s, {""}},
    {"a\tb \t\r\n", {"a\tb \t"}},
    {"a  b  \r\n", {"a  b"}},
    {" \t \ta b\r\n", {"a b"}},
    {"x\"y\r\n", {"x\"y"}},
    // A quote after leading tabs: the value runs to the next quote or the
    // item's end, but the item still ends at a comma or CR.
    {"\t\"a b\" c\r\n", {"a b"}},
    {"\t\"a,b\"\r\n", {"a", "b\""}},
    {"\t\"a b\r\n", {"a b"}},
    {" \t\"\r\n", {""}},
    // 0x1A ends the data for good, inside a quoted item too.
    {"a\x1A"
     "b\r\n",
     {"a"}},
    {"\"a\x1A"
     "b\"\r\n",
     {"a"}},
    {"a\r\n\x1A"
     "b\r\n",
     {"a"}},
    {"a\r\n  \x1A", {"a"}},
    {"\"a\" \x1A"
     ",b",
     {"a"}},
    {"\t\x1A"
     "b",
     {""}},
    // Empty and blank lines give empty values; no item at all is the end.
    {"\r\n\r\n", {"", ""}},
    {"   \r\n", {""}},
    {" \t \r\n", {""}},
    {",\r\n", {"", ""}},
    {"", {}},
    {"    ", {}},
    {"abc", {"abc"}},
    {"abc\r", {"abc"}},
    // Cut to the width after the whole item is read.
    {"abcdef,gh\r\n", {"abc", "gh"}, 3},
    {"\"abcdef\"x\r\n", {"abc", "x"}, 3},
    {"Yes\r\n", {"Y"}, 1},
};

TEST(ItemReader, ReadingRules) {
  for (const auto& c : kReadCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto expected = Fitted(c.items, c.width);
    EXPECT_EQ(ReadAll(Chunks(c.bytes, Cut::Whole), c.width), expected);
    EXPECT_EQ(ReadAll(Chunks(c.bytes, Cut::Bytes), c.width), expected);
    for (unsigned seed = 1; seed <= 8; ++seed) {
      EXPECT_EQ(ReadAll(Chunks(c.bytes, Cut::Random, seed), c.width), expected);
    }
  }
}

// Where each item begins (past what is skipped before it and what the item
// before it left), where it ends (past the byte that ended it), and its
// lines, however the bytes are cut.
TEST(ItemReader, WhereEachItemLies) {
  using End = ItemEnd;
  const struct {
    std::string bytes;
    std::vector<Placed> items;
  } cases[] = {
      {"ab\r\ncd\r\n",
       {{"ab", {0, 3, false, End::LineEnd}, 1, 1},
        {"cd", {4, 7, false, End::LineEnd}, 2, 2}}},
      // Spaces before an item are not its own; a comma ends it.
      {"  a, b",
       {{"a", {2, 4, false, End::Comma}, 1, 1},
        {"b", {5, 6, false, End::EndOfData}, 1, 1}}},
      // A closing quote ends the item; the tail is skipped by the next.
      {"\"a\"  ,b\r\n",
       {{"a", {0, 3, true, End::ClosingQuote}, 1, 1},
        {"b", {6, 8, false, End::LineEnd}, 1, 1}}},
      {"\"a\" \r\nb",
       {{"a", {0, 3, true, End::ClosingQuote}, 1, 1},
        {"b", {6, 7, false, End::EndOfData}, 2, 2}}},
      // A quote that closes lines later, and one that never does.
      {"\"a\r\nb\nc\rd\"\r\n\"e\r\n",
       {{"a\r\nb\nc\rd", {0, 10, true, End::ClosingQuote}, 1, 4},
        {"e\r\n", {12, 16, true, End::EndOfData}, 5, 5}}},
      // An LF alone runs the item on; a CR after it is dropped too, and
      // each is a line end of its own.
      {"a\nb\n\rc\rd",
       {{"abc", {0, 7, false, End::LineEnd}, 1, 4},
        {"d", {7, 8, false, End::EndOfData}, 5, 5}}},
      // An item may begin at a line end or a NUL, which it drops.
      {"\r\r\n\0x\r"s,
       {{"", {0, 1, false, End::LineEnd}, 1, 1},
        {"", {1, 2, false, End::LineEnd}, 2, 2},
        {"x", {3, 6, false, End::LineEnd}, 3, 3}}},
      // 0x1A ends the item and is its last byte.
      {"a\r\nb\x1A"
       "c",
       {{"a", {0, 2, false, End::LineEnd}, 1, 1},
        {"b", {3, 5, false, End::EndMark}, 2, 2}}},
      {"\"a\x1A\"", {{"a", {0, 3, true, End::EndMark}, 1, 1}}},
  };
  constexpr std::size_t kWidth = 12;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::vector<Placed> expected = c.items;
    for (Placed& item : expected) item.value = FitToWidth(item.value, kWidth);
    EXPECT_EQ(ReadPlaced(Chunks(c.bytes, Cut::Whole), kWidth), expected);
    EXPECT_EQ(ReadPlaced(Chunks(c.bytes, Cut::Bytes), kWidth), expected);
    for (unsigned seed = 1; seed <= 8; ++seed) {
      EXPECT_EQ(ReadPlaced(Chunks(c.bytes, Cut::Random, seed), kWidth),
                expected);
    }
  }
}

// The line of each byte as a text editor numbers it: from the starts of
// the lines, each after a CR LF, a CR alone or an LF alone.
std::size_t LineOf(std::string_view bytes, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const bool pair =
        bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
    if (pair && i + 1 == offset) break;  // the LF is on the CR's line
    if (pair) ++i;
    if (bytes[i] == '\r' || bytes[i] == '\n') ++line;
  }
  return line;
}

// Every byte that matters to the rules, at random: no cut may change what
// is read. Fed byte by byte, the reader never scans a run in bulk, so this
// also holds the bulk scans to the plain reading of each byte: half the
// rounds are long and sparse, with runs of letters or of spaces.
TEST(ItemReader, ChunkBoundariesChangeNothing) {
  constexpr std::string_view kAlphabet{"a \t,\"\r\n\0\x1A", 9};
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::size_t> letter(0, kAlphabet.size() - 2);
  std::uniform_int_distribution<int> percent(0, 99);
  for (int round = 0; round < 4000; ++round) {
    const bool sparse = round % 2 == 1;
    const char filler = round % 4 == 1 ? 'a' : ' ';
    std::uniform_int_distribution<std::size_t> length(0, sparse ? 600 : 60);
    std::string bytes;
    for (std::size_t n = length(random); n > 0; --n) {
      const int roll = percent(random);
      // 0x1A ends everything, so it comes seldom.
      if (roll == 0 && percent(random) < 20) {
        bytes += kAlphabet.back();
      } else if (sparse && roll < 97) {
        bytes += filler;
      } else {
        bytes += kAlphabet[letter(random)];
      }
    }
    SCOPED_TRACE(testing::PrintToString(bytes));
    const std::size_t width = 1 + round % 5;
    const auto whole = ReadAll(Chunks(bytes, Cut::Whole), width);
    ASSERT_EQ(ReadAll(Chunks(bytes, Cut::Bytes), width), whole);
    ASSERT_EQ(ReadAll(Chunks(bytes, Cut::Random, round), width), whole);
    // Where the items lie, too, each after the one before, with lines that
    // a plain count of the line ends gives.
    const auto placed = ReadPlaced(Chunks(bytes, Cut::Whole), width);
    ASSERT_EQ(ReadPlaced(Chunks(bytes, Cut::Bytes), width), placed);
    ASSERT_EQ(ReadPlaced(Chunks(bytes, Cut::Random, round), width), placed);
    std::size_t previous_end = 0;
    for (const Placed& item : placed) {
      ASSERT_LE(previous_end, item.span.begin);
      ASSERT_LT(item.span.begin, item.span.end);
      ASSERT_LE(item.span.end, bytes.size());
      EXPECT_EQ(item.span.quoted, bytes[item.span.begin] == '"');
      EXPECT_EQ(item.first_line, LineOf(bytes, item.span.begin));
      EXPECT_EQ(item.last_line, LineOf(bytes, item.span.end - 1));
      previous_end = item.span.end;
    }
  }
}

// An item far longer than any buffer is read in passing: the value never
// grows past the width, and the next item starts where it should.
TEST(ItemReader, LongItemInConstantMemory) {
  const std::string block(64 * 1024, 'x');
  ItemReader reader;
  reader.BeginItem(30);
  std::size_t used = 0;
  for (int i = 0; i < 128; ++i) {
    ASSERT_EQ(reader.Feed(block, used), Status::NeedMore);
    ASSERT_EQ(used, block.size());
  }
  const std::string tail = "yz,next";
  ASSERT_EQ(reader.Feed(tail, used), Status::Done);
  EXPECT_EQ(used, 3u);
  EXPECT_EQ(reader.value(), std::string(30, 'x'));
  EXPECT_LT(reader.value().capacity(), 1024u);

  reader.BeginItem(4);
  EXPECT_EQ(reader.Feed(std::string_view(tail).substr(used), used),
            Status::NeedMore);
  EXPECT_EQ(reader.Finish(), Status::Done);
  EXPECT_EQ(reader.value(), "next");
}

}  // namespace
}  // namespace config
