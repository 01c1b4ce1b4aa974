// The bytes a save writes, from the texts of the twelve fields.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "config/config_record.h"

namespace config {

// Whether bytes, written bare as a line and followed by CR LF and the next
// line, read back as one item that ends exactly at this line's CR LF
// without meeting the end of data: then no later line shifts and the file
// stays readable, whatever that item reads as.
bool HarmlessBare(std::string_view bytes);

// The form in which one field's text goes into its line, before CR LF:
// spaces trimmed for the free-text fields; the bytes as they are where that
// is harmless, else a quoted item with each double quote an apostrophe.
std::string EncodeLine(std::size_t field_index, std::string_view text);

struct SaveImage {
  std::string bytes;
  // line_ends[n] is the offset just past the CR LF of line n + 1, so a
  // failure at any offset can be told by the line it falls in.
  std::array<std::size_t, kFieldCount> line_ends;
};

SaveImage BuildSaveImage(const FieldTexts& texts);

}  // namespace config
