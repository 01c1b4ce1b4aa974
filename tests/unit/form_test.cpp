#include "forms/form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace forms {
namespace {

using terminal::Key;
using terminal::KeyEvent;
using MouseAction = terminal::MouseEvent::Action;

const KeyEvent kF1{Key::Function, terminal::kNoCode, 0, 1};
constexpr KeyHelpRow kHelp[] = {{"F1", "help", true}};

// A small form: two labels and three text boxes whose tab indexes are not
// in control order.
constexpr ControlSpec kSmallForm[] = {
    {"Form", ControlKind::Form, 0, 0, 3, 20, 0, 7, {}, Alignment::Left, -1},
    // name    kind                top left h  w  fg bg caption
    {"Right", ControlKind::Label, 0, 0, 1, 6, 0, 7, "ab", Alignment::Right, 0},
    {"Centre", ControlKind::Label, 0, 6, 1, 5, 15, 1, "xy", Alignment::Centre,
     1},
    {"A", ControlKind::TextBox, 1, 0, 1, 5, 1, 7, {}, Alignment::Left, 4},
    {"B", ControlKind::TextBox, 1, 6, 1, 5, 1, 7, {}, Alignment::Left, 2},
    {"C", ControlKind::TextBox, 2, 0, 1, 5, 1, 7, {}, Alignment::Left, 3},
};

// Records the order of events and can refuse or change key codes.
class Recorder final : public FormEvents {
 public:
  void Load(Form& form) override {
    log.push_back("load");
    form.SetText(3, "aaa");
    form.SetText(4, "bbb");
    form.SetText(5, "ccc");
  }
  void GotFocus(Form& form, int control) override {
    log.push_back("focus " + std::to_string(control));
    form.SetSelStart(control, 0);
    form.SetSelLength(control, form.Text(control).size());
  }
  void KeyPress(Form& form, int control, std::int16_t& key_code) override {
    log.push_back("key " + std::to_string(control) + " " +
                  std::to_string(key_code));
    if (key_code == 13) {
      key_code = 0;
      form.SetFocus(5);
    }
    if (key_code == 'q') key_code = 0x100 + 'Q';  // the high byte is cut
    if (key_code == 'z') key_code = 0;            // discarded
  }
  std::vector<std::string> log;
};

TEST(Form, LoadRunsAtCreationAndShowFocusesLowestTabIndex) {
  Recorder events;
  Form form(kSmallForm, events);
  EXPECT_EQ(events.log, std::vector<std::string>{"load"});
  EXPECT_FALSE(form.visible());
  form.Show();
  EXPECT_EQ(form.focus(), 4);  // tab index 2
  EXPECT_EQ(events.log.back(), "focus 4");
}

TEST(Form, TabWrapsBothWaysWithoutReachingKeyPress) {
  Recorder events;
  Form form(kSmallForm, events);
  form.Show();
  const int forward[] = {5, 3, 4, 5};
  for (const int expected : forward) {
    form.HandleKey({Key::Tab});
    EXPECT_EQ(form.focus(), expected);
  }
  form.HandleKey({Key::Tab, terminal::kNoCode, terminal::kShift});
  form.HandleKey({Key::Tab, terminal::kNoCode, terminal::kShift});
  form.HandleKey({Key::Tab, terminal::kNoCode, terminal::kShift});
  EXPECT_EQ(form.focus(), 5);
  for (const std::string& entry : events.log) {
    EXPECT_NE(entry.rfind("key", 0), 0u) << entry;
  }
  // Ctrl+Tab is not a focus move.
  form.HandleKey({Key::Tab, terminal::kNoCode, terminal::kCtrl});
  EXPECT_EQ(form.focus(), 5);
}

TEST(Form, GotFocusIsQueuedAfterTheKeyPress) {
  Recorder events;
  Form form(kSmallForm, events);
  form.Show();
  events.log.clear();
  form.HandleKey({Key::Enter, 13});
  EXPECT_EQ(events.log, (std::vector<std::string>{"key 4 13", "focus 5"}));
  EXPECT_EQ(form.Text(4), "bbb");  // Enter set to 0: nothing typed
  EXPECT_EQ(form.TakeBeeps(), 0);
}

TEST(Form, KeyCodeIsCutToItsLowByte) {
  Recorder events;
  Form form(kSmallForm, events);
  form.Show();
  form.HandleKey({Key::Character, 'q'});
  EXPECT_EQ(form.Text(4), "Q");
}

TEST(Form, F10UnloadsTheFormAndNoProcedureSeesIt) {
  const KeyEvent f10{Key::Function, terminal::kNoCode, 0, 10};
  Recorder events;
  Form form(kSmallForm, events);
  form.Show();
  events.log.clear();
  // Other function keys, and F10 with a modifier, are keys for the field.
  form.HandleKey({Key::Function, terminal::kNoCode, 0, 9});
  form.HandleKey({Key::Function, terminal::kNoCode, terminal::kShift, 10});
  EXPECT_TRUE(form.loaded());
  form.HandleKey(f10);
  EXPECT_FALSE(form.loaded());
  EXPECT_TRUE(events.log.empty());
  EXPECT_EQ(form.Text(4), "bbb");
}

// The key-press procedure still sees every key and may change or discard
// it; what it keeps is refused by the field, with one beep a key or a
// paste. Focus and caret move as on any form.
TEST(Form, AReadOnlyFormRefusesWhatItsProceduresKeep) {
  Recorder events;
  Form form(kSmallForm, events);
  form.SetReadOnly(true);
  form.Show();
  events.log.clear();
  const struct {
    KeyEvent key;
    int beeps;
  } keys[] = {
      {{Key::Character, 'a'}, 1},
      {{Key::Character, 'q'}, 1},  // changed to Q by the procedure
      {{Key::Character, 'z'}, 0},  // discarded by the procedure
      {{Key::Backspace, 8}, 1},
      {{Key::Delete, 127, terminal::kShift}, 1},
      {{Key::Insert, terminal::kNoCode, terminal::kShift}, 1},
      {{Key::End}, 0},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(testing::PrintToString(k.key));
    form.HandleKey(k.key);
    EXPECT_EQ(form.TakeBeeps(), k.beeps);
  }
  EXPECT_EQ(form.Text(4), "bbb");
  EXPECT_EQ(form.Box(4).caret(), 3u);
  EXPECT_EQ(events.log,
            (std::vector<std::string>{"key 4 97", "key 4 113", "key 4 122",
                                      "key 4 8", "key 4 127"}));
  form.HandlePaste("xyz");
  EXPECT_EQ(form.TakeBeeps(), 1);
  form.HandleKey({Key::Enter, 13});
  EXPECT_EQ(form.focus(), 5);
  form.HandleMouse({MouseAction::Press, 0, 1, 1, 0});
  EXPECT_EQ(form.focus(), 3);
  EXPECT_EQ(form.Text(3), "aaa");
  EXPECT_EQ(form.Text(5), "ccc");
}

TEST(Form, F1LaysTheKeyHelpOverTheForm) {
  Recorder events;
  Form form(kSmallForm, events);
  form.SetKeyHelp(kHelp, 0x1F);
  form.Show();
  terminal::CellGrid expected = form.Draw();
  // "F1  help" with two columns and a row around it, centred.
  for (int row = 0; row < 3; ++row) expected.Fill(row, 4, 12, {' ', 0x1F});
  expected.Put(1, 6, "F1  help", 0x1F);
  form.HandleKey(kF1);
  EXPECT_TRUE(form.help_shown());
  EXPECT_EQ(form.Draw(), expected);
  // The cursor on the panel's first line, as a screen reader follows it.
  const terminal::Cursor cursor = form.CursorState();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(std::pair(cursor.row, cursor.column), std::pair(1, 6));
}

// Whatever closes the help does nothing else: no procedure sees it, and
// the form is drawn again cell for cell as before F1, caret included.
TEST(Form, AnyKeyOrPressClosesTheHelpAndDoesNothingElse) {
  const struct {
    const char* name;
    std::vector<KeyEvent> keys;
    std::vector<terminal::MouseEvent> mouse;
  } closers[] = {
      {"Escape", {{Key::Escape, 27}}, {}},
      {"F10", {{Key::Function, terminal::kNoCode, 0, 10}}, {}},
      {"F1", {kF1}, {}},
      {"Enter", {{Key::Enter, 13}}, {}},
      {"Tab", {{Key::Tab}}, {}},
      {"a character", {{Key::Character, 'x'}}, {}},
      {"Backspace", {{Key::Backspace, 8}}, {}},
      {"Home", {{Key::Home}}, {}},
      {"a press on another field",
       {},
       {{MouseAction::Press, 0, 2, 2, 0}, {MouseAction::Release, 0, 2, 2, 0}}},
      {"a right press", {}, {{MouseAction::Press, 2, 1, 7, 0}}},
  };
  for (const auto& closer : closers) {
    SCOPED_TRACE(closer.name);
    Recorder events;
    Form form(kSmallForm, events);
    form.SetKeyHelp(kHelp, 0x1F);
    form.Show();
    form.HandleKey({Key::Character, 'w'});
    form.HandleKey({Key::Left});
    // The pointer is drawn where the mouse is: there before F1 already.
    for (const terminal::MouseEvent& mouse : closer.mouse) {
      form.HandleMouse({MouseAction::Motion, 3, mouse.row, mouse.column, 0});
    }
    const terminal::CellGrid before = form.Draw();
    const terminal::Cursor cursor = form.CursorState();
    const std::vector<std::string> log = events.log;
    form.HandleKey(kF1);
    ASSERT_NE(form.Draw(), before);
    for (const KeyEvent& key : closer.keys) form.HandleKey(key);
    for (const terminal::MouseEvent& mouse : closer.mouse) {
      form.HandleMouse(mouse);
    }
    EXPECT_FALSE(form.help_shown());
    EXPECT_EQ(form.Draw(), before);
    EXPECT_EQ(form.CursorState(), cursor);
    EXPECT_EQ(events.log, log);
    EXPECT_TRUE(form.loaded());
    EXPECT_EQ(form.Text(4), "w");
    EXPECT_EQ(form.TakeBeeps(), 0);
  }
}

TEST(Form, TheHelpStaysThroughMotionWheelAndRelease) {
  Recorder events;
  Form form(kSmallForm, events);
  form.SetKeyHelp(kHelp, 0x1F);
  form.Show();
  form.HandleKey(kF1);
  form.HandleMouse({MouseAction::Motion, 3, 2, 5, 0});
  form.HandleMouse({MouseAction::Wheel, 64, 2, 5, 0});
  form.HandleMouse({MouseAction::Release, 0, 2, 5, 0});
  EXPECT_TRUE(form.help_shown());
  // The pointer moves over the panel as over the form: 0x1F inverted.
  EXPECT_EQ(form.Draw().at(2, 5).attr, 0x60);
}

TEST(Form, F1WithAModifierOrWithoutKeyHelpIsTheField) {
  Recorder with_help;
  Form form(kSmallForm, with_help);
  form.SetKeyHelp(kHelp, 0x1F);
  form.Show();
  form.HandleKey({Key::Function, terminal::kNoCode, terminal::kShift, 1});
  EXPECT_FALSE(form.help_shown());
  Recorder without_help;
  Form plain(kSmallForm, without_help);
  plain.Show();
  const terminal::CellGrid before = plain.Draw();
  plain.HandleKey(kF1);
  EXPECT_FALSE(plain.help_shown());
  EXPECT_EQ(plain.Draw(), before);
}

TEST(Form, LabelsAlignTheirCaptions) {
  Recorder events;
  Form form(kSmallForm, events);
  form.Show();
  const terminal::CellGrid grid = form.Draw();
  EXPECT_EQ(grid.RowText(0), "    ab xy           ");
  EXPECT_EQ(grid.at(0, 0).attr, 0x70);
  EXPECT_EQ(grid.at(0, 6).attr, 0x1F);  // a label's own colours
  EXPECT_EQ(grid.at(0, 10).attr, 0x1F);
  EXPECT_EQ(grid.at(0, 11).attr, 0x70);
}

}  // namespace
}  // namespace forms
