// The bytes a save writes, from the texts of the twelve fields.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "config/config_record.h"

namespace config {

// The form in which one field's text goes into its line, before CR LF:
// spaces trimmed for the free-text fields; then, only when the bare bytes
// would not read back as the same value, a quoted item instead.
std::string EncodeLine(std::size_t field_index, std::string_view text);

struct SaveImage {
  std::string bytes;
  // line_ends[n] is the offset just past the CR LF of line n + 1, so a
  // failure at any offset can be told by the line it falls in.
  std::array<std::size_t, kFieldCount> line_ends;
};

SaveImage BuildSaveImage(const FieldTexts& texts);

}  // namespace config
