#include "editor/typed_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace editor {
namespace {

// The lines taken after each read of reads, then once the input ends.
std::vector<TypedLine> Taken(const std::vector<std::string>& reads) {
  TypedLines lines;
  std::vector<TypedLine> taken;
  for (const std::string& read : reads) {
    lines.Add(read);
    while (std::optional<TypedLine> line = lines.Next(false)) {
      taken.push_back(*line);
    }
  }
  while (std::optional<TypedLine> line = lines.Next(true)) {
    taken.push_back(*line);
  }
  return taken;
}

TEST(TypedLines, SplitAtLineEndsHoweverTheReadsFall) {
  const std::string longest(TypedLines::kLongestLine, 'x');
  const struct {
    std::string_view name;
    std::vector<std::string> reads;
    std::vector<TypedLine> lines;
  } cases[] = {
      {"one line a read", {"Ann\n", "555\n"}, {{"Ann"}, {"555"}}},
      {"several in one read", {"Ann\n\n555\n"}, {{"Ann"}, {""}, {"555"}}},
      {"a line across reads", {"A", "nn", "\n"}, {{"Ann"}}},
      {"CR LF from a link", {"Ann\r\n", "\r\n"}, {{"Ann"}, {""}}},
      {"a CR inside stays", {"A\rnn\n"}, {{"A\rnn"}}},
      {"the rest at the end of input", {"Ann\n55"}, {{"Ann"}, {"55"}}},
      {"nothing after the last line end", {"Ann\n"}, {{"Ann"}}},
      {"no input", {}, {}},
      {"the longest line kept", {longest + "\n"}, {{longest}}},
      {"a longer one cut, its rest dropped",
       {longest, "yy", "y\nok\n"},
       {{longest, true}, {"ok"}}},
      {"a longer one the input ends in", {longest + "y"}, {{longest, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TypedLine> taken = Taken(c.reads);
    ASSERT_EQ(taken.size(), c.lines.size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
      EXPECT_EQ(taken[i].too_long, c.lines[i].too_long) << i;
      EXPECT_TRUE(taken[i].text == c.lines[i].text) << i;
    }
  }
}

}  // namespace
}  // namespace editor
