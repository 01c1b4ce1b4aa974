#include <gtest/gtest.h>

#include <map>
#include <string>

#include "editor/screen_description.h"
#include "editor_fixture.h"

namespace editor {
namespace {

// g background and labels, B title and hint, f field, s selected text of
// the focused field.
const std::map<char, std::uint16_t> kColourLetters = {{'g', kLayoutBackground},
                                                      {'B', kLayoutBar},
                                                      {'f', kLayoutField},
                                                      {'s', kLayoutSelection}};

std::string ColourRow(const terminal::CellGrid& grid, int row) {
  std::string letters;
  for (int column = 0; column < grid.columns(); ++column) {
    char letter = '?';
    for (const auto& [candidate, attr] : kColourLetters) {
      if (grid.at(row, column).attr == attr) letter = candidate;
    }
    letters.push_back(letter);
  }
  return letters;
}

TEST(Screen, FirstShowingMatchesTheFormCellForCell) {
  ScriptedForm1 run;
  const terminal::CellGrid grid = run.form.Draw();
  ASSERT_EQ(grid.rows(), 25);
  ASSERT_EQ(grid.columns(), 80);
  // The example as loaded, Text1 entered.
  const terminal::CellGrid expected =
      form_layout::FormScreen(form_layout::Loaded(0)).cells;
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(grid.RowText(row), expected.RowText(row)) << "row " << row;
    EXPECT_EQ(ColourRow(grid, row), ColourRow(expected, row)) << "row " << row;
  }
  const terminal::Cursor cursor = run.form.CursorState();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.row, 1);
  EXPECT_EQ(cursor.column, 67);  // after the 30 characters of SysopName
  EXPECT_EQ(cursor.shape, terminal::CursorShape::Underline);
}

TEST(Screen, TabOrderIsTheFieldsInScreenOrder) {
  // The labels hold tab indexes too; only the fields are tab stops, and
  // Label14 sits between Text11 and Text12 in the control list.
  ScriptedForm1 run;
  for (int expected = 2; expected <= 13; ++expected) {
    run.form.HandleKey({terminal::Key::Tab});
    EXPECT_EQ(run.FocusedField(), expected > 12 ? 1 : expected);
  }
}

TEST(Screen, SelectionFollowsTheFocus) {
  ScriptedForm1 run;
  run.form.HandleKey({terminal::Key::Tab});
  const terminal::CellGrid grid = run.form.Draw();
  // Text1 keeps its selection but no longer shows it.
  EXPECT_EQ(grid.at(1, 37).attr, 0x71);
  for (int column = 37; column < 40; ++column) {
    EXPECT_EQ(grid.at(3, column).attr, 0x17) << column;
  }
  EXPECT_EQ(grid.at(3, 40).attr, 0x71);
}

TEST(Screen, ControlBytesOfAValueAreCellsNotCommands) {
  config::ConfigRecord record = ExampleRecord();
  record.SysopName = config::FitToWidth("\x1b[2J\a\x9b", 30);
  ScriptedForm1 run(record);
  const terminal::CellGrid grid = run.form.Draw();
  EXPECT_EQ(grid.at(1, 37).glyph, 0x1B);
  EXPECT_EQ(grid.at(1, 41).glyph, 0x07);
  EXPECT_EQ(grid.at(1, 42).glyph, 0x9B);
}

TEST(Screen, MousePointerCellInvertsItsColours) {
  ScriptedForm1 run;
  run.form.HandleMouse({terminal::MouseEvent::Action::Motion, 3, 2, 5, 0});
  const terminal::CellGrid grid = run.form.Draw();
  EXPECT_EQ(grid.at(2, 5).attr, 0x07);  // over the background
  run.form.HandleMouse({terminal::MouseEvent::Action::Motion, 3, 3, 38, 0});
  EXPECT_EQ(run.form.Draw().at(3, 38).attr, 0x06);  // over a field: 0x71
  EXPECT_EQ(run.form.Draw().at(2, 5).attr, 0x70);
}

}  // namespace
}  // namespace editor
