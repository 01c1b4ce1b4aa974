// The cursor's shapes, and the bytes that set each: both the frames and the
// way out send them, so they sit below either.
#pragma once

#include <cstdint>
#include <string_view>

namespace terminal {

enum class CursorShape : std::uint8_t {
  Default,    // the shape the terminal had before we started
  Underline,  // insert mode
  Block,      // overwrite mode
};

// The bytes that give the cursor this shape.
std::string_view CursorShapeBytes(CursorShape shape, bool linux_console);

}  // namespace terminal
