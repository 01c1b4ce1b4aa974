// The lines of what is read from standard input, a read at a time: a line
// ends at LF, a CR before it is the line end of a telnet or serial link,
// and what follows the last LF counts as a line once the input ends. Pure.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace editor {

struct TypedLine {
  std::string text;  // without its line end
  // Longer than kLongestLine: text holds its start only.
  bool too_long = false;

  friend bool operator==(const TypedLine&, const TypedLine&) = default;
};

class TypedLines {
 public:
  // Far more than any field takes, and yet input without a line end cannot
  // fill the memory.
  static constexpr std::size_t kLongestLine = 1 << 16;

  // bytes, as a read gave them.
  void Add(std::string_view bytes);

  // The next whole line, else nullopt. ended: no more bytes come (a read
  // gave none), so that the bytes after the last LF are a line too.
  std::optional<TypedLine> Next(bool ended);

 private:
  void Finish();

  std::deque<TypedLine> whole_;  // ended by LF, not yet taken
  TypedLine current_;            // the bytes after the last LF
};

}  // namespace editor
