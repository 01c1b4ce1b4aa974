#include "editor/typed_lines.h"

#include <utility>

namespace editor {

void TypedLines::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t line_end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, line_end);
    const std::size_t room = kLongestLine - current_.text.size();
    current_.text.append(piece.substr(0, room));
    if (piece.size() > room) current_.too_long = true;
    if (line_end == std::string_view::npos) return;
    Finish();
    bytes.remove_prefix(line_end + 1);
  }
}

std::optional<TypedLine> TypedLines::Next(bool ended) {
  if (whole_.empty() && ended &&
      (!current_.text.empty() || current_.too_long)) {
    Finish();
  }
  if (whole_.empty()) return std::nullopt;
  TypedLine line = std::move(whole_.front());
  whole_.pop_front();
  return line;
}

void TypedLines::Finish() {
  if (!current_.too_long && current_.text.ends_with('\r')) {
    current_.text.pop_back();
  }
  whole_.push_back(std::move(current_));
  current_ = {};
}

}  // namespace editor
