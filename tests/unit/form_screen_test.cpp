#include "forms/form_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace forms {
namespace {

using terminal::Cell;
using terminal::CellGrid;
using terminal::Cursor;
using terminal::CursorShape;

CellGrid Form80x25() { return CellGrid(25, 80, Cell{'.', 0x70}); }

const Cursor kCursor{true, 3, 40, CursorShape::Underline};

// Only the keys that leave are named in the notice.
constexpr KeyHelpRow kKeys[] = {
    {"Escape", "save and leave", true},
    {"Tab", "next field"},
    {"F10", "leave", true},
};

// The rows as text, without the blanks that end them.
std::vector<std::string> RowsOf(const CellGrid& cells) {
  std::vector<std::string> rows;
  for (int row = 0; row < cells.rows(); ++row) {
    std::string text = cells.RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

TEST(FormScreen, TheFormWhereItFits) {
  for (const terminal::Size size :
       {terminal::Size{25, 80}, terminal::Size{26, 81},
        terminal::Size{65535, 65535}}) {
    const terminal::Screen screen =
        FormScreen(Form80x25(), kCursor, size, kKeys);
    EXPECT_EQ(screen.cells, Form80x25());
    EXPECT_EQ(screen.cursor, kCursor);
    EXPECT_EQ(screen.TerminalRows(), size.rows);
    EXPECT_EQ(screen.TerminalColumns(), size.columns);
  }
}

TEST(FormScreen, ANoticeOnATerminalTooSmall) {
  using Rows = std::vector<std::string>;
  const struct {
    terminal::Size size;
    Rows rows;
  } cases[] = {
      {{24, 80},
       {"The form needs 80x25; this terminal is 80x24.",
        "Escape: save and leave", "F10: leave"}},
      {{12, 50},
       {"The form needs 80x25; this terminal is 50x12.",
        "Escape: save and leave", "F10: leave"}},
      {{25, 79},
       {"The form needs 80x25; this terminal is 79x25.",
        "Escape: save and leave", "F10: leave"}},
      // Wrapped at the spaces, and cut at the last row.
      {{7, 20},
       {"The form needs", "80x25; this terminal", "is 20x7.",
        "Escape: save and", "leave", "F10: leave"}},
      {{3, 20}, {"The form needs", "80x25; this terminal", "is 20x3."}},
      // A word wider than the terminal is broken.
      {{4, 4}, {"The", "form", "need", "s"}},
      {{1, 1}, {"T"}},
      {{5, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.rows));
    const terminal::Screen screen =
        FormScreen(Form80x25(), kCursor, c.size, kKeys);
    EXPECT_EQ(RowsOf(screen.cells), c.rows);
    EXPECT_LE(screen.cells.columns(), c.size.columns);
    for (int row = 0; row < screen.cells.rows(); ++row) {
      for (int column = 0; column < screen.cells.columns(); ++column) {
        EXPECT_EQ(screen.cells.at(row, column).attr, terminal::kDefaultColours);
      }
    }
    // On the notice's first line, where there is one.
    EXPECT_EQ(screen.cursor.visible, !c.rows.empty());
    EXPECT_EQ(std::pair(screen.cursor.row, screen.cursor.column),
              std::pair(0, 0));
    EXPECT_EQ(screen.cursor.shape, kCursor.shape);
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
      FormScreen(Form80x25(), kCursor, {65535, 65535}, kKeys);
  const std::string huge_frame = Diff({}, huge, options, pen);
  pen = terminal::kUnknownPen;
  const std::string frame =
      Diff({}, FormScreen(Form80x25(), kCursor, {26, 81}, kKeys), options, pen);
  EXPECT_EQ(huge_frame, frame);
  const terminal::Screen tiny =
      FormScreen(Form80x25(), kCursor, {1, 65535}, kKeys);
  EXPECT_EQ(tiny.cells.RowText(0),
            "The form needs 80x25; this terminal is 65535x1.");
  pen = terminal::kUnknownPen;
  EXPECT_NE(Diff(huge, tiny, options, pen).find("The form needs"),
            std::string::npos);
}

}  // namespace
}  // namespace forms
