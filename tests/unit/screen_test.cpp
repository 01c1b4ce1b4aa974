#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "editor/form1_key_help.h"
#include "editor/screen_description.h"
#include "editor_fixture.h"
#include "forms/form_screen.h"
#include "terminal/renderer.h"
#include "vt_model.h"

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

// Form1 on a terminal as the event loop draws it: the form's cells, its
// cursor and, where the terminal is too small, the notice, through the
// renderer to a terminal model.
class Terminal {
 public:
  Terminal(ScriptedForm1& run, const terminal::OutputOptions& options)
      : run_(run), options_(options), model_(25, 80, options) {
    model_.Scramble(3);
  }

  // Draws a frame and says where the terminal's cursor then stands.
  std::pair<int, int> Frame(terminal::Size size = {25, 80}) {
    if (size.rows != model_.rows() || size.columns != model_.columns()) {
      // A resize: the terminal's content is not known any more.
      model_ = terminal::vt::VtModel(size.rows, size.columns, options_);
      model_.Scramble(4);
      shown_ = {};
      pen_ = terminal::kUnknownPen;
    }
    const terminal::Screen next = forms::FormScreen(
        run_.form.Draw(), run_.form.CursorState(), size, run_.form.key_help());
    const bool known = shown_.cells.rows() > 0;
    const std::string bytes = terminal::Diff(shown_, next, options_, pen_);
    model_.Apply(bytes);
    EXPECT_TRUE(terminal::vt::Shows(model_, next))
        << terminal::vt::Escaped(bytes);
    // Nothing that was already on the screen is written again: a screen
    // reader would speak it anew.
    const int rewrites = model_.TakeRewrites();
    if (known) {
      EXPECT_EQ(rewrites, 0) << terminal::vt::Escaped(bytes);
    }
    shown_ = next;
    EXPECT_TRUE(model_.cursor_visible());
    return {model_.cursor_row(), model_.cursor_column()};
  }

 private:
  ScriptedForm1& run_;
  terminal::OutputOptions options_;
  terminal::vt::VtModel model_;
  terminal::Screen shown_;
  std::uint16_t pen_ = terminal::kUnknownPen;
};

// Where a screen reader reads: after every kind of frame the terminal's
// cursor stands on the focused field's caret, or on the first line of the
// key panel or of the small-terminal notice while one is shown. The same
// with and without colour, read only, and where the last column wraps at
// once (an ANSI-BBS client, which the model fails on a glyph in the
// bottom-right cell).
TEST(Screen, TheCursorIsWhereAScreenReaderReadsAfterEveryFrame) {
  using terminal::Key;
  constexpr int kNameRow = 1;
  constexpr int kFieldColumn = 37;
  terminal::OutputOptions colour;
  terminal::OutputOptions monochrome;
  monochrome.colour = false;
  terminal::OutputOptions ansi_bbs;
  ansi_bbs.charset = terminal::Charset::Cp437();
  ansi_bbs.immediate_wrap = true;
  terminal::OutputOptions ansi_bbs_monochrome = ansi_bbs;
  ansi_bbs_monochrome.colour = false;
  const struct {
    std::string_view name;
    terminal::OutputOptions options;
    bool view;
  } cases[] = {
      {"colour", colour, false},
      {"without colour", monochrome, false},
      {"read only", colour, true},
      {"wrapping at once", ansi_bbs, false},
      {"wrapping at once, without colour", ansi_bbs_monochrome, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedForm1 run(ExampleRecord(), c.view);
    Terminal terminal(run, c.options);
    using Place = std::pair<int, int>;
    // The first frame: after Sysop Name's 30 characters.
    EXPECT_EQ(terminal.Frame(), Place(kNameRow, kFieldColumn + 30));
    // Typing, which --view refuses.
    run.form.HandleKey({Key::Character, 'Z'});
    EXPECT_EQ(terminal.Frame(),
              Place(kNameRow, kFieldColumn + (c.view ? 30 : 1)));
    run.form.HandleKey({Key::Left});  // to the start of the selection
    EXPECT_EQ(terminal.Frame(), Place(kNameRow, kFieldColumn));
    // Focus moves: Tab, Enter, Shift+Tab.
    run.form.HandleKey({Key::Tab});
    EXPECT_EQ(terminal.Frame(), Place(3, kFieldColumn + 3));
    run.form.HandleKey({Key::Enter, 13});
    EXPECT_EQ(terminal.Frame(), Place(5, kFieldColumn + 1));
    run.form.HandleKey({Key::Tab, terminal::kNoCode, terminal::kShift});
    EXPECT_EQ(terminal.Frame(), Place(3, kFieldColumn + 3));
    // The panel: on its first line, where Escape's line begins.
    run.form.HandleKey({Key::Function, terminal::kNoCode, 0, 1});
    const terminal::CellGrid panel = run.form.Draw();
    const Place on_panel = terminal.Frame();
    EXPECT_EQ(panel.RowText(on_panel.first)
                  .substr(static_cast<std::size_t>(on_panel.second), 6),
              "Escape");
    EXPECT_EQ(panel.at(on_panel.first - 1, on_panel.second).attr,
              kKeyHelpColours);
    EXPECT_NE(panel.at(on_panel.first - 2, on_panel.second).attr,
              kKeyHelpColours);
    run.form.HandleKey({Key::Character, 'x'});  // closes it, nothing else
    EXPECT_EQ(terminal.Frame(), Place(3, kFieldColumn + 3));
    // The notice on a terminal too small, and the form back.
    EXPECT_EQ(terminal.Frame({24, 80}), Place(0, 0));
    EXPECT_EQ(terminal.Frame({12, 40}), Place(0, 0));
    EXPECT_EQ(terminal.Frame({25, 80}), Place(3, kFieldColumn + 3));
    // The panel opened while the notice shows is closed by the resize
    // (the event loop's rule); opened on the form it is where it was.
    run.form.HandleKey({Key::Function, terminal::kNoCode, 0, 1});
    EXPECT_EQ(terminal.Frame(), on_panel);
  }
}

}  // namespace
}  // namespace editor
