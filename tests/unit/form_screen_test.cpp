#include "forms/form_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace forms {
namespace {

using terminal::Cell;
using terminal::CellGrid;
using terminal::Cursor;
using terminal::CursorShape;

CellGrid Form80x25() { return CellGrid(25, 80, Cell{'.', 0x70}); }

const Cursor kCursor{true, 3, 40, CursorShape::Underline};

TEST(FormScreen, TheFormWhereItFits) {
  for (const terminal::Size size :
       {terminal::Size{25, 80}, terminal::Size{26, 81},
        terminal::Size{65535, 65535}}) {
    const terminal::Screen screen = FormScreen(Form80x25(), kCursor, size);
    EXPECT_EQ(screen.cells, Form80x25());
    EXPECT_EQ(screen.cursor, kCursor);
    EXPECT_EQ(screen.TerminalRows(), size.rows);
    EXPECT_EQ(screen.TerminalColumns(), size.columns);
  }
}

TEST(FormScreen, ANoticeOnATerminalTooSmall) {
  const struct {
    terminal::Size size;
    std::string row;
  } cases[] = {
      {{24, 80}, "The form needs 80x25; this terminal is 80x24."},
      {{12, 50}, "The form needs 80x25; this terminal is 50x12."},
      {{25, 79}, "The form needs 80x25; this terminal is 79x25."},
      {{3, 20}, "The form needs 80x25"},  // cut at the right edge
      {{1, 1}, "T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const terminal::Screen screen = FormScreen(Form80x25(), kCursor, c.size);
    ASSERT_EQ(screen.cells.rows(), 1);
    EXPECT_EQ(screen.cells.RowText(0), c.row);
    EXPECT_EQ(screen.cells.at(0, 0).attr, terminal::kDefaultColours);
    EXPECT_FALSE(screen.cursor.visible);
    EXPECT_EQ(screen.TerminalRows(), c.size.rows);
    EXPECT_EQ(screen.TerminalColumns(), c.size.columns);
  }
}

// The largest size a terminal can report goes through the same path as
// any other: the cells stay the form's (a cell grid of the terminal's size
// would be 4 GiB cells and fail under ASan), and the frame is the one a
// terminal just larger than the form gets.
TEST(FormScreen, MemoryDoesNotFollowTheWindow) {
  const terminal::OutputOptions options;
  std::uint16_t pen = terminal::kUnknownPen;
  const terminal::Screen huge =
      FormScreen(Form80x25(), kCursor, {65535, 65535});
  const std::string huge_frame = Diff({}, huge, options, pen);
  pen = terminal::kUnknownPen;
  const std::string frame =
      Diff({}, FormScreen(Form80x25(), kCursor, {26, 81}), options, pen);
  EXPECT_EQ(huge_frame, frame);
  const terminal::Screen tiny = FormScreen(Form80x25(), kCursor, {1, 65535});
  EXPECT_EQ(tiny.cells.RowText(0),
            "The form needs 80x25; this terminal is 65535x1.");
  pen = terminal::kUnknownPen;
  EXPECT_NE(Diff(huge, tiny, options, pen).find("The form needs"),
            std::string::npos);
}

}  // namespace
}  // namespace forms
