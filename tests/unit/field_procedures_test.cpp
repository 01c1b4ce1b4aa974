/*
 * Drives the form with scripted keys, mouse events and pastes and checks what the fields hold,
 * where the focus is and how often it beeped. A key code first passes the filter of its field's
 * class, where 0 means discarded without a sound; what is left goes to the text box, which may
 * still refuse it with a beep. Keys that carry no code get past the filter. TakeBeeps and the
 * recorded save and end tell a silent discard, a refusal and a finished run apart. The last tests
 * repeat this on a read-only form, whose texts must not change.
 */
#include "editor/field_procedures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "editor_fixture.h"

namespace editor {
namespace {

using terminal::Key;
using terminal::KeyEvent;

// The cast keeps a char above 0x7F from turning into a negative code where char is signed.
KeyEvent Char(char c, terminal::Modifiers mods = 0) {
  return {Key::Character, static_cast<unsigned char>(c), mods};
}
// Gives the control code of a lower-case letter: 'a' is 1, 'c' is 3, 'h' is 8. An upper-case
// letter would come out negative.
KeyEvent Ctrl(char letter) {
  return {Key::Character, letter - 'a' + 1, terminal::kCtrl};
}
const KeyEvent kEnter{Key::Enter, 13};
const KeyEvent kEscape{Key::Escape, 27};
const KeyEvent kBackspace{Key::Backspace, 8};
const KeyEvent kDelete{Key::Delete, 127};
const KeyEvent kShiftDelete{Key::Delete, 127, terminal::kShift};
const KeyEvent kCtrlDelete{Key::Delete, 127, terminal::kCtrl};
const KeyEvent kEnd{Key::End};
const KeyEvent kLeft{Key::Left};
const KeyEvent kShiftInsert{Key::Insert, terminal::kNoCode, terminal::kShift};
const KeyEvent kTab{Key::Tab};

void Type(ScriptedForm1& run, const std::vector<KeyEvent>& keys) {
  for (const KeyEvent& key : keys) run.form.HandleKey(key);
}

// field must be one of 1 to 12. FocusedField gives no higher number, so asking for 13 would loop
// forever.
void TabTo(ScriptedForm1& run, int field) {
  while (run.FocusedField() != field) run.form.HandleKey(kTab);
}

TEST(KeyPress, TableByKeyClass) {
  // Backspace (8), Delete (127), Ctrl+C (3) and Ctrl+V (22) pass through the same filter as
  // letters, so a digits or yes/no field drops them and cannot be edited with them.
  const struct {
    std::int16_t in;
    std::int16_t free_text, digits, yes_no;
  } cases[] = {
      {'0', '0', '0', 0}, {'9', '9', '9', 0}, {'y', 'y', 0, 'Y'},
      {'Y', 'Y', 0, 'Y'}, {'n', 'n', 0, 'N'}, {'N', 'N', 0, 'N'},
      {'a', 'a', 0, 0},   {' ', ' ', 0, 0},   {'-', '-', 0, 0},
      {8, 8, 0, 0},       {127, 127, 0, 0},   {3, 3, 0, 0},
      {22, 22, 0, 0},     {1, 1, 0, 0},       {0xE9, 0xE9, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(FilterKeyCode(KeyClass::FreeText, c.in), c.free_text);
    EXPECT_EQ(FilterKeyCode(KeyClass::Digits, c.in), c.digits);
    EXPECT_EQ(FilterKeyCode(KeyClass::YesNo, c.in), c.yes_no);
  }
}

TEST(KeyPress, FieldTableClassesAndEnterChain) {
  // In the order of LayoutKeys.
  const KeyClass classes[] = {KeyClass::FreeText, KeyClass::Digits,
                              KeyClass::YesNo};
  for (int n = 1; n <= 12; ++n) {
    EXPECT_EQ(FieldKeyClass(TextIndex(n)), classes[kLayoutFields[n - 1].keys])
        << n;
  }
  // A label has no key class, and asking for one throws rather than falling back to a default.
  EXPECT_THROW(FieldKeyClass(ControlIndex("Label1")), std::logic_error);
  ScriptedForm1 run;
  for (int step = 1; step <= 12; ++step) {
    run.form.HandleKey(kEnter);
    // Enter goes round: step 1 leads to Text2, step 11 to Text12, and step 12 gives 12 % 12 + 1 =
    // 1, back to Text1.
    const int field = step % 12 + 1;
    ASSERT_EQ(run.FocusedField(), field);
    // Entering a field selects its whole text, trailing spaces included.
    const forms::TextBox& box = run.form.Box(TextIndex(field));
    EXPECT_EQ(box.selection_start(), 0u);
    EXPECT_EQ(box.selection_length(), run.Text(field).size());
  }
  EXPECT_EQ(run.form.TakeBeeps(), 0);  // Enter never beeps
}

TEST(KeyPress, TypingReplacesTheSelectedValue) {
  ScriptedForm1 run;
  Type(run, {Char('B'), Char('o'), Char('b')});
  EXPECT_EQ(run.Text(1), "Bob");
}

TEST(KeyPress, DigitsFieldDiscardsSilentlyAndKeepsCaretKeys) {
  ScriptedForm1 run;
  TabTo(run, 2);
  Type(run,
       {Char('a'), Char(' '), Char('-'), Char('.'), kBackspace, kDelete,
        kShiftDelete, kCtrlDelete, Ctrl('c'), Ctrl('v'), Ctrl('x'), Ctrl('h')});
  EXPECT_EQ(run.Text(2), "813");
  EXPECT_EQ(run.form.TakeBeeps(), 0);
  // End and Left still work. The caret goes behind "813", then back to before the 3, where the 5
  // is inserted.
  Type(run, {kEnd, kLeft, Char('5')});
  EXPECT_EQ(run.Text(2), "8153");
}

TEST(KeyPress, DigitsFieldKeepsItsLoadedSpace) {
  config::ConfigRecord record = ExampleRecord();
  // The value is padded to "81 ", so End puts the caret behind the space and the 5 lands there.
  // The result has four characters: typing is not held to the width of 3.
  record.AreaCode = config::FitToWidth("81", 3);
  ScriptedForm1 run(record);
  TabTo(run, 2);
  Type(run, {kEnd, Char('5')});
  EXPECT_EQ(run.Text(2), "81 5");
}

TEST(KeyPress, YesNoFieldFoldsAndDiscards) {
  ScriptedForm1 run;
  TabTo(run, 3);
  // The Y replaces the selected value and the N is added behind it; the rest is dropped. The field
  // thus holds two characters although its setting is one wide.
  Type(run, {Char('y'), Char('n'), Char('x'), Char('1'), kBackspace, kDelete});
  EXPECT_EQ(run.Text(3), "YN");
  EXPECT_EQ(run.form.TakeBeeps(), 0);
}

// A typed character code page 437 lacks (the decoder gives it kUntypeable)
// goes through the key-press procedure like any other code: discarded
// silently in a digits or yes/no field, refused with the beep in free text.
TEST(KeyPress, ACharacterThePageLacksIsFilteredLikeAnyOther) {
  // One code, three outcomes by field: free text lets it through to the text box, which beeps,
  // while the other two classes drop it before that.
  const KeyEvent euro{Key::Character, terminal::kUntypeable};
  const struct {
    int field;
    int beeps;
  } cases[] = {{1, 1}, {2, 0}, {3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    ScriptedForm1 run;
    TabTo(run, c.field);
    const std::string before = run.Text(c.field);
    Type(run, {euro});
    EXPECT_EQ(run.Text(c.field), before);
    EXPECT_EQ(run.form.TakeBeeps(), c.beeps);
  }
}

// Shift+Insert carries kNoCode, so the digits filter has no character to discard and the letters
// go in. Ctrl+V, which has code 22, is dropped in the same field.
TEST(KeyPress, ShiftInsertPastesUnfilteredIntoDigits) {
  ScriptedForm1 run;
  // Copy "John Smith" out of Text1, then paste it over Text2's value.
  Type(run, {Ctrl('c'), kTab, kShiftInsert});
  EXPECT_EQ(run.Text(2), run.Text(1));
}

TEST(KeyPress, CtrlKeysInFreeText) {
  ScriptedForm1 run;
  // The free-text filter passes code 1 on, so the beep comes from the text box and the selection
  // stays for the cut below.
  Type(run, {Ctrl('a')});
  EXPECT_EQ(run.form.TakeBeeps(), 1);  // refused by the editing
  EXPECT_EQ(run.Text(1), config::FitToWidth("John Smith", 30));
  Type(run, {Ctrl('x')});
  EXPECT_EQ(run.Text(1), "");
  // The cut left the field empty, so two pastes of 30 characters make 60, and the Ctrl+H below
  // takes one away.
  Type(run, {Ctrl('v'), Ctrl('v')});
  EXPECT_EQ(run.Text(1), config::FitToWidth("John Smith", 30) +
                             config::FitToWidth("John Smith", 30));
  Type(run, {Ctrl('h')});  // Ctrl+H is Backspace here
  EXPECT_EQ(run.Text(1).size(), 59u);
}

TEST(KeyPress, EscapeSavesWhatTheFieldsHoldThenEnds) {
  ScriptedForm1 run;
  Type(run, {Char('A'), Char('l'), kTab, Char('9')});
  // The scripted end throws so that it does not return, and the exception comes out through
  // HandleKey. The save must have run by then.
  EXPECT_THROW(run.form.HandleKey(kEscape), ScriptedEnd);
  ASSERT_TRUE(run.saved.has_value());
  EXPECT_EQ(run.ended, 1);
  // The saved texts count from 0, so [0] is Text1. The typed values come without padding, while
  // the untouched [5] keeps the 30 characters it was loaded with.
  EXPECT_EQ((*run.saved)[0], "Al");
  EXPECT_EQ((*run.saved)[1], "9");  // half typed, saved as it stands
  EXPECT_EQ((*run.saved)[2], "Y");
  EXPECT_EQ((*run.saved)[5], config::FitToWidth("10", 30));
}

TEST(KeyPress, F10LeavesWithoutSavingWhateverWasTyped) {
  ScriptedForm1 run;
  Type(run, {Char('A'), Char('l'), kTab, Char('9')});
  // F10 unloads the form and HandleKey returns normally; neither the save nor the scripted end is
  // called, unlike with Escape.
  run.form.HandleKey({Key::Function, terminal::kNoCode, 0, 10});
  EXPECT_FALSE(run.form.loaded());
  EXPECT_FALSE(run.saved.has_value());
  EXPECT_EQ(run.ended, 0);
}

TEST(KeyPress, CtrlBracketIsEscapeInEveryField) {
  for (int field = 1; field <= 12; ++field) {
    // Each field needs a fresh form, since Escape ends the run.
    ScriptedForm1 run;
    TabTo(run, field);
    EXPECT_THROW(run.form.HandleKey({Key::Escape, 27, terminal::kCtrl}),
                 ScriptedEnd)
        << field;
    EXPECT_TRUE(run.saved.has_value());
  }
}

TEST(KeyPress, GotFocusRunsAfterTheKeyThatMovedTheFocus) {
  // Enter moves the focus inside the key-press procedure; the successor's
  // text is selected only afterwards, so a type-over follows.
  ScriptedForm1 run;
  // Were the text of Text2 not selected on entry, the digits would be added to "813" instead of
  // replacing it.
  Type(run, {kEnter, Char('7'), Char('2'), Char('7')});
  EXPECT_EQ(run.Text(2), "727");
}

TEST(Mouse, PressMovesFocusOnlyOnFields) {
  using Action = terminal::MouseEvent::Action;
  ScriptedForm1 run;
  run.form.HandleMouse({Action::Press, 0, 3, 10, 0});  // on Label2
  run.form.HandleMouse({Action::Release, 0, 3, 10, 0});
  EXPECT_EQ(run.FocusedField(), 1);
  // The presses on a label and on the background must leave both the focus and the selection of
  // Text1 as they were.
  EXPECT_EQ(run.form.Box(TextIndex(1)).selection_length(), 30u);
  run.form.HandleMouse({Action::Press, 0, 2, 50, 0});  // background
  EXPECT_EQ(run.FocusedField(), 1);
  run.form.HandleMouse({Action::Press, 0, 11, 38, 0});  // Text6
  run.form.HandleMouse({Action::Release, 0, 11, 38, 0});
  EXPECT_EQ(run.FocusedField(), 6);
  EXPECT_EQ(run.form.Box(TextIndex(6)).selection_length(), 30u);
  // A press in the focused field places the caret; a drag selects.
  run.form.HandleMouse({Action::Press, 0, 11, 37, 0});
  // Column 37 is in front of the first character, so dragging to 38 selects exactly one, starting
  // at 0.
  run.form.HandleMouse({Action::Motion, 0, 11, 38, 0});
  run.form.HandleMouse({Action::Release, 0, 11, 38, 0});
  const forms::TextBox& box = run.form.Box(TextIndex(6));
  EXPECT_EQ(box.selection_start(), 0u);
  EXPECT_EQ(box.selection_length(), 1u);
}

TEST(Paste, GoesThroughTheKeyPressProcedure) {
  ScriptedForm1 run;
  TabTo(run, 8);
  // Each pasted character is filtered on its own: x and the space are dropped from "4x2 ". In the
  // same way "yes no" below keeps only y and n, folded to "YN".
  run.form.HandlePaste("4x2 ");
  EXPECT_EQ(run.Text(8), "42");
  TabTo(run, 12);
  run.form.HandlePaste("yes no");
  EXPECT_EQ(run.Text(12), "YN");
  EXPECT_EQ(run.form.TakeBeeps(), 0);
}

TEST(Paste, StopsAtTheLengthLimitWithOneBeep) {
  ScriptedForm1 run;
  // The paste ends at the first character that does not fit. Going on would give a beep for each
  // one left over.
  run.form.HandlePaste(std::string(40000, 'x'));
  EXPECT_EQ(run.Text(1).size(), forms::kMaxTextLength);
  EXPECT_EQ(run.form.TakeBeeps(), 1);
}

// The texts the fields hold once the example record is loaded.
config::FieldTexts ExampleTexts() {
  config::FieldTexts texts;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    texts[i] = ExampleRecord().Field(i);
  }
  return texts;
}

// Viewed, the key-press procedures run first as on the form: a key they
// discard goes silently as there, and only what they keep meets the
// read-only field, which refuses it with the beep.
TEST(View, KeysThatWouldEditAreRefusedAfterTheFieldsFilter) {
  const KeyEvent euro{Key::Character, terminal::kUntypeable};
  // In Text2 the 5 is kept by the filter and so reaches the read-only box and beeps, while the a
  // is dropped before it. Shift+Insert beeps there too, because the filter does not hold it back.
  const struct {
    int field;
    KeyEvent key;
    int beeps;
  } cases[] = {
      {1, Char('a'), 1},   {1, kBackspace, 1},   {1, kDelete, 1},
      {1, kCtrlDelete, 1}, {1, kShiftDelete, 1}, {1, Ctrl('x'), 1},
      {1, Ctrl('v'), 1},   {1, kShiftInsert, 1}, {1, euro, 1},
      {1, Ctrl('a'), 1},   {2, Char('5'), 1},    {2, Char('a'), 0},
      {2, kBackspace, 0},  {2, kShiftInsert, 1}, {2, euro, 0},
      {3, Char('y'), 1},   {3, Char('x'), 0},    {3, kDelete, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "Text" << c.field << " " << c.key);
    ScriptedForm1 run(ExampleRecord(), /*view=*/true);
    TabTo(run, c.field);
    run.form.HandleKey(c.key);
    EXPECT_EQ(run.form.TakeBeeps(), c.beeps);
    EXPECT_EQ(CurrentFieldTexts(run.form), ExampleTexts());
  }
}

TEST(View, APasteIsRefusedWithOneBeepUnlessTheFieldDiscardsItAll) {
  ScriptedForm1 run(ExampleRecord(), /*view=*/true);
  run.form.HandlePaste("Ann Lee");
  // Seven characters, one beep: the refusal ends the paste.
  EXPECT_EQ(run.form.TakeBeeps(), 1);
  TabTo(run, 8);
  // No character of "days" is a digit, so nothing reaches the read-only box and there is nothing
  // to refuse.
  run.form.HandlePaste("days");
  EXPECT_EQ(run.form.TakeBeeps(), 0);
  run.form.HandlePaste("42");
  EXPECT_EQ(run.form.TakeBeeps(), 1);
  EXPECT_EQ(CurrentFieldTexts(run.form), ExampleTexts());
}

TEST(View, FocusAndSelectionMoveAsOnTheForm) {
  ScriptedForm1 run(ExampleRecord(), /*view=*/true);
  // Enter goes to Text2, Tab to Text3 and Shift+Tab back to Text2, whose "813" is then selected.
  Type(run, {kEnter, kTab, {Key::Tab, terminal::kNoCode, terminal::kShift}});
  EXPECT_EQ(run.FocusedField(), 2);
  const forms::TextBox& box = run.form.Box(TextIndex(2));
  EXPECT_EQ(box.selection_length(), 3u);
  // Entering a field leaves the caret at the end of the selection, so Shift+Left shortens it from
  // 3 to 2.
  Type(run, {{Key::Left, terminal::kNoCode, terminal::kShift}});
  EXPECT_EQ(box.selection_length(), 2u);
  Type(run, {kEnd, kLeft});
  EXPECT_EQ(box.caret(), 2u);
  EXPECT_EQ(box.selection_length(), 0u);
  EXPECT_EQ(run.form.TakeBeeps(), 0);
}

TEST(View, EscapeAndF10LeaveWithoutASave) {
  ScriptedForm1 escaped(ExampleRecord(), /*view=*/true);
  Type(escaped, {Char('A'), kTab});
  EXPECT_THROW(escaped.form.HandleKey(kEscape), ScriptedEnd);
  EXPECT_EQ(escaped.ended, 1);
  // Escape still ends a viewing run through the same callback; only the save is left out.
  EXPECT_FALSE(escaped.saved.has_value());
  ScriptedForm1 left(ExampleRecord(), /*view=*/true);
  left.form.HandleKey({Key::Function, terminal::kNoCode, 0, 10});
  EXPECT_FALSE(left.form.loaded());
  EXPECT_EQ(left.ended, 0);
}

}  // namespace
}  // namespace editor
