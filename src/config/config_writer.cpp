#include "config/config_writer.h"

#include "config/item_stream.h"

namespace config {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Bytes that a quoted item cannot hold: a NUL is dropped on reading anyway,
// and 0x1A would end the data.
constexpr std::string_view kUnreadable{"\0\x1a", 2};

// The line that follows in the probe: a quoted item holding a comma reads
// as itself only when its reading starts afresh at its first byte; begun
// anywhere else, or in the middle of another item, it comes apart.
constexpr std::string_view kFragileNextLine = "\"x,y\"";
constexpr std::string_view kFragileNextValue = "x,y";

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

bool HarmlessBare(std::string_view bytes) {
  std::string probe(bytes);
  probe += kLineEnd;
  probe += kFragileNextLine;
  ItemStream stream = ItemStream::Over(probe);
  // Widths of nothing and of the next value: what this line reads as does
  // not matter here, only where its reading ends.
  return stream.Next(0) && stream.Next(kFragileNextValue.size()) &&
         stream.value() == kFragileNextValue &&
         stream.consumed() == probe.size();
}

std::string EncodeLine(std::size_t field_index, std::string_view text) {
  const std::string_view value = kFields[field_index].trimmed_on_save
                                     ? TrimLeading(TrimTrailing(text, " "), " ")
                                     : text;
  if (HarmlessBare(value)) return std::string(value);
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
