#include "config/config_writer.h"

namespace config {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Bytes that the reading rules treat as more than a character of the value:
// item and line ends, a dropped NUL, and the end-of-data mark.
constexpr std::string_view kNotBare{",\r\n\0\x1a", 5};
constexpr std::string_view kUnreadable{"\0\x1a", 2};

std::string_view TrimTrailing(std::string_view text, std::string_view bytes) {
  const std::size_t last = text.find_last_not_of(bytes);
  return last == std::string_view::npos ? std::string_view{}
                                        : text.substr(0, last + 1);
}

std::string_view TrimLeading(std::string_view text, std::string_view bytes) {
  const std::size_t first = text.find_first_not_of(bytes);
  return first == std::string_view::npos ? std::string_view{}
                                         : text.substr(first);
}

// Whether the next load reads these bytes, written as they are, as this
// value: nothing in them ends or splits the item, and no quote at its start
// makes the reading take only part of it.
bool ReadsBackBare(std::string_view value) {
  return value.find_first_of(kNotBare) == std::string_view::npos &&
         !TrimLeading(value, " \t").starts_with('"');
}

// A quoted item reads back exactly what it encloses, line ends and commas
// included, so it holds what the reading rules would have kept of the value
// anyway. A quote inside would end it early; an apostrophe takes its place,
// so that every later field still finds its own line.
std::string Quoted(std::string_view value) {
  std::string readable;
  for (const char byte : value) {
    if (kUnreadable.find(byte) == std::string_view::npos) readable += byte;
  }
  const std::string_view kept = TrimTrailing(TrimLeading(readable, " \t"), " ");
  std::string item = "\"";
  for (const char byte : kept) item += byte == '"' ? '\'' : byte;
  item += '"';
  return item;
}

}  // namespace

std::string EncodeLine(std::size_t field_index, std::string_view text) {
  const std::string_view value = kFields[field_index].trimmed_on_save
                                     ? TrimLeading(TrimTrailing(text, " "), " ")
                                     : text;
  if (ReadsBackBare(value)) return std::string(value);
  return Quoted(value);
}

SaveImage BuildSaveImage(const FieldTexts& texts) {
  SaveImage image{};
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    image.bytes += EncodeLine(i, texts[i]);
    image.bytes += kLineEnd;
    image.line_ends[i] = image.bytes.size();
  }
  return image;
}

}  // namespace config
