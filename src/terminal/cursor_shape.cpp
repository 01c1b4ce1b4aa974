#include "terminal/cursor_shape.h"

#include <cstddef>

namespace terminal {
namespace {

struct ShapeRow {
  std::string_view xterm;  // DECSCUSR
  std::string_view linux_console;
};

// In the order of enum class CursorShape.
constexpr ShapeRow kShapes[] = {
    {"\x1b[ q", "\x1b[?0c"},   // Default
    {"\x1b[3 q", "\x1b[?2c"},  // Underline, blinking
    {"\x1b[1 q", "\x1b[?6c"},  // Block, blinking
};

}  // namespace

std::string_view CursorShapeBytes(CursorShape shape, bool linux_console) {
  const ShapeRow& row = kShapes[static_cast<std::size_t>(shape)];
  return linux_console ? row.linux_console : row.xterm;
}

}  // namespace terminal
