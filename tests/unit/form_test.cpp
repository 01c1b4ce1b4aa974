#include "forms/form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace forms {
namespace {

using terminal::Key;
using terminal::KeyEvent;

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
