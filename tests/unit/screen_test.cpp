#include <gtest/gtest.h>

#include <map>
#include <string>

#include "editor/form1_key_help.h"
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

TEST(Screen, EachFieldIsKnownByTheLabelInItsRow) {
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    // Row n of the layout's labels, after the title, stands beside Text<n>.
    EXPECT_EQ(LabelBeside(TextIndex(n)), kLayoutLabels[n].caption);
  }
  EXPECT_THROW(LabelBeside(ControlIndex("Label1")), std::logic_error);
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

TEST(Screen, ViewedTheHintRowSaysReadOnlyAndHowToLeave) {
  ScriptedForm1 run(ExampleRecord(), /*view=*/true);
  const terminal::CellGrid grid = run.form.Draw();
  const terminal::CellGrid expected =
      form_layout::FormScreen(form_layout::Loaded(0)).cells;
  for (int row = 0; row < 24; ++row) {
    EXPECT_EQ(grid.RowText(row), expected.RowText(row)) << "row " << row;
    EXPECT_EQ(ColourRow(grid, row), ColourRow(expected, row)) << "row " << row;
  }
  EXPECT_EQ(grid.RowText(24), std::string(23, ' ') +
                                  "Read only - Hit ESC or F10 to Exit" +
                                  std::string(23, ' '));
  EXPECT_EQ(ColourRow(grid, 24), ColourRow(expected, 24));
}

// The panel lies between the title and the hint, which stay in view, and
// lists Escape and F10 first with what they do there; the key that closes
// it gives back the form as it was.
TEST(Screen, KeyHelpOverForm1) {
  const struct {
    bool view;
    std::string escape, f10;
  } cases[] = {
      {false, "save all twelve values and leave",
       "leave at once without saving"},
      {true, "leave; nothing is written", "leave; nothing is written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view ? "view" : "form");
    ScriptedForm1 run(ExampleRecord(), c.view);
    const terminal::CellGrid before = run.form.Draw();
    run.form.HandleKey({terminal::Key::Function, terminal::kNoCode, 0, 1});
    const terminal::CellGrid shown = run.form.Draw();
    EXPECT_EQ(shown.RowText(0), before.RowText(0));
    EXPECT_EQ(shown.RowText(24), before.RowText(24));
    int top = 1;
    while (top < 24 && shown.at(top, 40).attr != kKeyHelpColours) ++top;
    int bottom = top;
    while (bottom < 24 && shown.at(bottom, 40).attr == kKeyHelpColours) {
      ++bottom;
    }
    ASSERT_LT(top, 24);
    // Not cut at an edge: the form shows on every side of it.
    int left = 0;
    while (left < 80 && shown.at(top, left).attr != kKeyHelpColours) ++left;
    int right = left;
    while (right < 80 && shown.at(top, right).attr == kKeyHelpColours) {
      ++right;
    }
    EXPECT_GT(left, 0);
    EXPECT_LT(right, 80);
    EXPECT_EQ(shown.at(bottom, 40), before.at(bottom, 40));
    const std::span<const forms::KeyHelpRow> rows = Form1KeyHelp(c.view);
    ASSERT_EQ(bottom - top, static_cast<int>(rows.size()) + 2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string line =
          shown.RowText(top + 1 + static_cast<int>(i))
              .substr(static_cast<std::size_t>(left),
                      static_cast<std::size_t>(right - left));
      EXPECT_EQ(line.find(rows[i].keys), 2u) << line;
      EXPECT_NE(line.find(rows[i].action), std::string::npos) << line;
    }
    EXPECT_EQ(rows[0].keys, "Escape");
    EXPECT_EQ(rows[0].action, c.escape);
    EXPECT_EQ(rows[1].keys, "F10");
    EXPECT_EQ(rows[1].action, c.f10);
    run.form.HandleKey({terminal::Key::Character, 'x'});
    EXPECT_EQ(run.form.Draw(), before);
    EXPECT_EQ(run.Text(1), config::FitToWidth("John Smith", 30));
  }
}

}  // namespace
}  // namespace editor
