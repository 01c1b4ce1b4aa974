/*
 * Drives a TextBox with keys, mouse presses and setters and compares the text, caret, selection
 * and scroll it ends up with. Most tests are tables of Case rows that RunCase plays on a fresh
 * box; the others step a box by hand where the order of calls is the point. The box keeps its own
 * text and position, while the clipboard and the overwrite flag live in an EditContext passed
 * along with each key. The global allocation functions are replaced for the whole test program, so
 * that one test can make memory run out during a single edit.
 */
#include "forms/text_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

// Allocation can be made to fail on demand, to see the text box survive
// running out of memory. Off, it is plain malloc and free.
namespace {
// Set just around the one call under test. GoogleTest and std::string allocate through the same
// operator, so a wider window would make the test's own code throw.
bool fail_allocations = false;
}  // namespace

// Replaces the operator for everything linked into this program. The standard array form calls
// this one, so new[] obeys the flag too.
void* operator new(std::size_t size) {
  if (fail_allocations) throw std::bad_alloc();
  // malloc(0) may return null, which would look like running out of memory, while operator new has
  // to return a usable pointer even for size 0. Hence the one byte.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// Must be replaced together with operator new, since the memory comes from malloc. A null pointer
// is fine, as free ignores it.
void operator delete(void* memory) noexcept { std::free(memory); }
// The compiler may call this sized form when it knows the size of the object. free does not need
// the size, so both forms do the same.
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace forms {
namespace {

using terminal::kAlt;
using terminal::kCtrl;
using terminal::Key;
using terminal::KeyEvent;
using terminal::kNoCode;
using terminal::kShift;
using terminal::Modifiers;

using Keys = std::vector<KeyEvent>;

// Keys as the form hands them over.
KeyEvent Char(char c, Modifiers mods = 0) {
  // Through unsigned char, because plain char may be signed: '\xC8' has to arrive as 200, not as
  // -56.
  return {Key::Character, static_cast<unsigned char>(c), mods};
}
// For codes that are awkward to write as a char, above all control characters: Ctrl+C is Code(3,
// kCtrl), Ctrl+V is 22 and Ctrl+X is 24.
KeyEvent Code(int code, Modifiers mods = 0) {
  return {Key::Character, code, mods};
}
KeyEvent Backspace(Modifiers mods = 0) {
  // The code is 127 as soon as Ctrl is among the modifiers and 8 otherwise. Ctrl+H also has the
  // code 8, but as a Character key, so the box has to handle it apart from this one.
  return {Key::Backspace, (mods & kCtrl) != 0 ? 127 : 8, mods};
}
KeyEvent Delete(Modifiers mods = 0) { return {Key::Delete, 127, mods}; }
// Keys without a character code, so the box can tell them apart by the key and the modifiers
// alone.
KeyEvent Nav(Key key, Modifiers mods = 0) { return {key, kNoCode, mods}; }

Keys Repeat(int times, KeyEvent key) {
  // Parentheses pick the constructor that makes a number of copies. The count must not be
  // negative, or the cast turns it into a huge size.
  return Keys(static_cast<std::size_t>(times), key);
}
// One unmodified key for each byte of the text, in order.
Keys Typed(const std::string& text) {
  Keys keys;
  for (char c : text) keys.push_back(Char(c));
  return keys;
}
// Strings key sequences together in the order given, so that a row can read "End, then 28 times
// Left".
Keys Join(std::initializer_list<Keys> parts) {
  Keys keys;
  for (const Keys& part : parts)
    keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

// A script: a text with a selection set up as the got-focus procedure
// does (SetSelStart, then SetSelLength), keys, and the state they leave.
// Empty optionals mean "as before the keys"; no anchor means nothing
// selected.
struct Case {
  // Rows name their fields with designated initializers, which must follow the order of
  // declaration; a field moved here has to move in the rows too.
  const char* name;
  std::string text = {};
  // Counted in characters from 0. A start past the end of the text is allowed and ends up at the
  // end.
  std::size_t sel_start = 0;
  // The selection grows to the right and leaves the caret at its far end: start 1 and length 3 put
  // the caret at 4 and the anchor at 1.
  std::size_t sel_length = 0;
  // In columns, one of which the caret needs for itself: a width of 37 shows 36 characters with
  // the caret behind them.
  int width = 37;
  bool overwrite = false;
  std::string clipboard = {};
  Keys keys = {};
  // An expected empty text has to be given as an empty string; leaving the field out expects the
  // starting text.
  std::optional<std::string> want_text = {};
  // Not optional: a row that leaves it out expects the caret at 0, not where it was before the
  // keys.
  std::size_t caret = 0;
  // The end of the selection that stays put. It may lie on either side of the caret.
  std::optional<std::size_t> anchor = {};
  // The number of characters hidden to the left of the field. Left out, it expects 0, as the caret
  // does.
  std::size_t scroll = 0;
  std::optional<std::string> want_clipboard = {};
  std::optional<bool> want_overwrite = {};
  // How many of the keys must be refused. With 0, keys may still do nothing, but they must do it
  // without a refusal.
  int refused = 0;
  bool read_only = false;
};

// Caret, start and length together also fix the anchor, since it is the end of the selection where
// the caret is not. Two equal snapshots therefore mean that the selection points the same way too.
struct Snapshot {
  std::string text;
  std::size_t caret, selection_start, selection_length, scroll;
  // Compares all the members, so one added later is covered without a change here.
  bool operator==(const Snapshot&) const = default;
};

// Copies the text, so the snapshot stays as it was when the box is edited afterwards.
Snapshot Take(const TextBox& box) {
  return {box.text(), box.caret(), box.selection_start(),
          box.selection_length(), box.scroll()};
}

// Sets the box up, plays the keys and checks the end state. Refusals are also checked key by key,
// because a refused key that changed something could be covered up by the keys after it.
void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  TextBox box(c.width);
  // Before the text on purpose: read-only stops edits by key, not the setters that fill the box.
  box.SetReadOnly(c.read_only);
  box.SetText(c.text);
  // The start has to come before the length: it drops any selection, and the length is then
  // counted from it.
  box.SetSelStart(c.sel_start);
  box.SetSelLength(c.sel_length);
  // One context for all the keys of the case, so that what one key cuts a later one can paste, and
  // Insert changes how the next characters are typed.
  EditContext context{c.clipboard, c.overwrite};
  int refused = 0;
  for (const KeyEvent& key : c.keys) {
    // Taken anew before each key, so a refusal is measured against the state that very key met.
    // Clipboard and overwrite are not part of it and are checked after the last key.
    const Snapshot before = Take(box);
    if (box.Edit(key, context) == EditResult::Refused) {
      ++refused;
      EXPECT_TRUE(Take(box) == before) << "a refused key changed the box";
    }
  }
  // Without an anchor the caret stands in for it, which makes the expected start the caret and the
  // expected length 0. With caret 0 and anchor 5 they are 0 and 5.
  const std::size_t anchor = c.anchor.value_or(c.caret);
  EXPECT_EQ(box.text(), c.want_text.value_or(c.text));
  EXPECT_EQ(box.caret(), c.caret);
  EXPECT_EQ(box.selection_start(), std::min(c.caret, anchor));
  EXPECT_EQ(box.selection_length(),
            std::max(c.caret, anchor) - std::min(c.caret, anchor));
  EXPECT_EQ(box.scroll(), c.scroll);
  EXPECT_EQ(context.clipboard, c.want_clipboard.value_or(c.clipboard));
  EXPECT_EQ(context.overwrite, c.want_overwrite.value_or(c.overwrite));
  EXPECT_EQ(refused, c.refused);
}

TEST(TextBoxEdit, TypingAndDeleting) {
  // The longest script is the Insert row. Overwrite goes on and x replaces b, giving "axc".
  // Ctrl+Insert has nothing to copy and leaves the clipboard at "Z". Shift+Insert inserts that
  // even in overwrite mode, giving "axZc", and y then replaces c, giving "axZy" with the caret at
  // 4.
  const Case cases[] = {
      {.name = "types at the caret",
       .text = "abc",
       .sel_start = 1,
       .keys = {Char('x'), Char('y')},
       .want_text = "axybc",
       .caret = 3},
      {.name = "typing replaces the selection",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .keys = {Char('x')},
       .want_text = "axef",
       .caret = 2},
      {.name = "codes from 32 up type whatever the modifiers",
       .keys = {Code(' ', kCtrl), Char('A', kShift), Code(200, kCtrl)},
       .want_text = " A\xC8",
       .caret = 3},
      {.name = "overwrite replaces under the caret, then appends at the end",
       .text = "abc",
       .sel_start = 1,
       .overwrite = true,
       .keys = Typed("xyz"),
       .want_text = "axyz",
       .caret = 4},
      {.name = "overwrite still replaces a selection as a whole",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .overwrite = true,
       .keys = {Char('x')},
       .want_text = "axef",
       .caret = 2},
      {.name = "backspace and Ctrl+H delete before the caret",
       .text = "abcd",
       .sel_start = 3,
       .keys = {Backspace(), Code(8, kCtrl)},
       .want_text = "ad",
       .caret = 1},
      {.name = "backspace at the start does nothing, without a beep",
       .text = "abc",
       .keys = {Backspace()}},
      {.name = "backspace deletes the selection",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .keys = {Backspace()},
       .want_text = "aef",
       .caret = 1},
      {.name = "Ctrl+Backspace does nothing",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .keys = {Backspace(kCtrl), Backspace(kCtrl | kShift)},
       .caret = 4,
       .anchor = 1},
      {.name = "delete removes after the caret; at the end nothing",
       .text = "abc",
       .sel_start = 1,
       .keys = {Delete(), Delete(), Delete()},
       .want_text = "a",
       .caret = 1},
      {.name = "delete removes the selection",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .keys = {Delete()},
       .want_text = "aef",
       .caret = 1},
      {.name = "Ctrl+Delete deletes to the end",
       .text = "abcdef",
       .sel_start = 2,
       .keys = {Delete(kCtrl)},
       .want_text = "ab",
       .caret = 2},
      {.name = "Ctrl+Delete deletes only a selection",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .keys = {Delete(kCtrl)},
       .want_text = "aef",
       .caret = 1},
      {.name = "Insert toggles overwrite; Ctrl+ and Shift+Insert do not",
       .text = "abc",
       .sel_start = 1,
       .clipboard = "Z",
       .keys = {Nav(Key::Insert), Char('x'), Nav(Key::Insert, kCtrl),
                Nav(Key::Insert, kShift), Char('y')},
       .want_text = "axZy",
       .caret = 4,
       .want_overwrite = true},
      {.name = "Insert twice is insert mode again",
       .text = "abc",
       .sel_start = 1,
       .overwrite = true,
       .keys = {Nav(Key::Insert), Char('x'), Nav(Key::Insert), Char('y')},
       .want_text = "axyc",
       .caret = 3},
  };
  for (const Case& c : cases) RunCase(c);
}

// "one two  three": words start at 0, 4 and 9; 3, 7 and 8 are spaces.
TEST(TextBoxEdit, CaretKeysAndSelection) {
  // 14 characters long, so 14 is the caret position after the last one.
  const std::string text = "one two  three";
  // Up and Down act as Left and Right. The first row goes from 5 to 2 with three Ups, then to 3,
  // 2, 3 and 4. A plain arrow with a selection goes to the end of it on that side instead of
  // moving by one: with the caret at 4 and the anchor at 7, Right lands on 7, not on 5. Word moves
  // start from the caret instead: selecting 0 to 5 and pressing Ctrl+Right leads to 9.
  const Case cases[] = {
      {.name = "Left, Right, Up, Down by one",
       .text = text,
       .sel_start = 5,
       .keys = {Nav(Key::Up), Nav(Key::Up), Nav(Key::Up), Nav(Key::Down),
                Nav(Key::Left), Nav(Key::Right), Nav(Key::Right)},
       .caret = 4},
      {.name = "Left stops at the start",
       .text = text,
       .sel_start = 1,
       .keys = {Nav(Key::Left), Nav(Key::Left)},
       .caret = 0},
      {.name = "Right stops at the end",
       .text = text,
       .sel_start = 13,
       .keys = {Nav(Key::Right), Nav(Key::Down)},
       .caret = 14},
      {.name = "Home, then Ctrl+End",
       .text = text,
       .sel_start = 5,
       .keys = {Nav(Key::Home), Nav(Key::End, kCtrl)},
       .caret = 14},
      {.name = "End, then Ctrl+Home",
       .text = text,
       .sel_start = 5,
       .keys = {Nav(Key::End), Nav(Key::Home, kCtrl)},
       .caret = 0},
      {.name = "Ctrl+Right goes from word start to word start",
       .text = text,
       .keys = {Nav(Key::Right, kCtrl), Nav(Key::Right, kCtrl)},
       .caret = 9},
      {.name = "Ctrl+Right from the last word goes to the end and stays",
       .text = text,
       .sel_start = 9,
       .keys = {Nav(Key::Right, kCtrl), Nav(Key::Right, kCtrl)},
       .caret = 14},
      {.name = "Ctrl+Right from inside a word",
       .text = text,
       .sel_start = 5,
       .keys = {Nav(Key::Right, kCtrl)},
       .caret = 9},
      {.name = "Ctrl+Right from the gap",
       .text = text,
       .sel_start = 7,
       .keys = {Nav(Key::Down, kCtrl)},
       .caret = 9},
      {.name = "Ctrl+Left from the end goes from word start to word start",
       .text = text,
       .sel_start = 14,
       .keys = {Nav(Key::Left, kCtrl), Nav(Key::Up, kCtrl)},
       .caret = 4},
      {.name = "Ctrl+Left from the first word goes to the start and stays",
       .text = text,
       .sel_start = 4,
       .keys = {Nav(Key::Left, kCtrl), Nav(Key::Left, kCtrl)},
       .caret = 0},
      {.name = "Ctrl+Left from inside a word goes to its start",
       .text = text,
       .sel_start = 11,
       .keys = {Nav(Key::Left, kCtrl)},
       .caret = 9},
      {.name = "Ctrl+Left from the gap goes to the word before",
       .text = text,
       .sel_start = 8,
       .keys = {Nav(Key::Left, kCtrl)},
       .caret = 4},
      {.name = "Shift stretches from a fixed anchor",
       .text = text,
       .sel_start = 5,
       .keys = {Nav(Key::Right, kShift), Nav(Key::Right, kShift)},
       .caret = 7,
       .anchor = 5},
      {.name = "Shift+Home then Shift+End keep the anchor",
       .text = text,
       .sel_start = 5,
       .keys = {Nav(Key::Home, kShift), Nav(Key::End, kShift)},
       .caret = 14,
       .anchor = 5},
      {.name = "Shift+Home selects back to the start",
       .text = text,
       .sel_start = 5,
       .keys = {Nav(Key::Home, kShift)},
       .caret = 0,
       .anchor = 5},
      {.name = "Shift+Ctrl word moves select by words",
       .text = text,
       .sel_start = 5,
       .keys = {Nav(Key::Right, kShift | kCtrl),
                Nav(Key::Right, kShift | kCtrl),
                Nav(Key::Left, kShift | kCtrl)},
       .caret = 9,
       .anchor = 5},
      {.name = "Shift+Left across the anchor",
       .text = text,
       .sel_start = 4,
       .sel_length = 1,
       .keys = {Nav(Key::Left, kShift), Nav(Key::Left, kShift)},
       .caret = 3,
       .anchor = 4},
      {.name = "Left collapses a selection to its start",
       .text = text,
       .sel_start = 4,
       .sel_length = 3,
       .keys = {Nav(Key::Left)},
       .caret = 4},
      {.name = "Right collapses a selection to its end, caret on either end",
       .text = text,
       .sel_start = 7,
       .keys = {Nav(Key::Left, kShift), Nav(Key::Left, kShift),
                Nav(Key::Left, kShift), Nav(Key::Right)},
       .caret = 7},
      {.name = "a word move drops the selection and starts from the caret",
       .text = text,
       .sel_length = 5,
       .keys = {Nav(Key::Right, kCtrl)},
       .caret = 9},
      {.name = "Home drops the selection",
       .text = text,
       .sel_start = 4,
       .sel_length = 3,
       .keys = {Nav(Key::Home)},
       .caret = 0},
      {.name = "Page Up and Page Down keep caret and selection",
       .text = text,
       .sel_start = 4,
       .sel_length = 3,
       .keys = {Nav(Key::PageUp), Nav(Key::PageDown, kShift)},
       .caret = 7,
       .anchor = 4},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(TextBoxEdit, Clipboard) {
  // Copying or cutting without a selection must leave the old clipboard alone rather than empty
  // it. In the row that pastes twice, the first paste replaces "bcd" and gives "aXYef" with the
  // caret at 3; the second has no selection left to replace and inserts there, giving "aXYXYef"
  // with the caret at 5.
  const Case cases[] = {
      {.name = "Ctrl+C copies and keeps the selection",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .clipboard = "old",
       .keys = {Code(3, kCtrl)},
       .caret = 4,
       .anchor = 1,
       .want_clipboard = "bcd"},
      {.name = "Ctrl+Insert copies",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .keys = {Nav(Key::Insert, kCtrl)},
       .caret = 4,
       .anchor = 1,
       .want_clipboard = "bcd"},
      {.name = "copying nothing keeps the clipboard",
       .text = "abcdef",
       .sel_start = 2,
       .clipboard = "old",
       .keys = {Code(3, kCtrl), Nav(Key::Insert, kCtrl)},
       .caret = 2},
      {.name = "Ctrl+X cuts",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .clipboard = "old",
       .keys = {Code(24, kCtrl)},
       .want_text = "aef",
       .caret = 1,
       .want_clipboard = "bcd"},
      {.name = "Shift+Delete cuts",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .keys = {Delete(kShift)},
       .want_text = "aef",
       .caret = 1,
       .want_clipboard = "bcd"},
      {.name = "cutting nothing changes nothing",
       .text = "abcdef",
       .sel_start = 2,
       .clipboard = "old",
       .keys = {Code(24, kCtrl), Delete(kShift)},
       .caret = 2},
      {.name = "Ctrl+V and Shift+Insert paste in place of the selection",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .clipboard = "XY",
       .keys = {Code(22, kCtrl), Nav(Key::Insert, kShift)},
       .want_text = "aXYXYef",
       .caret = 5},
      {.name = "pasting in overwrite mode inserts",
       .text = "abc",
       .sel_start = 1,
       .overwrite = true,
       .clipboard = "XY",
       .keys = {Code(22, kCtrl)},
       .want_text = "aXYbc",
       .caret = 3},
      {.name = "an empty clipboard pastes nothing and keeps the selection",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .keys = {Code(22, kCtrl)},
       .caret = 4,
       .anchor = 1},
      {.name = "cut, move, paste",
       .text = "one two",
       .sel_length = 4,
       .keys = {Code(24, kCtrl), Nav(Key::End), Code(22, kCtrl)},
       .want_text = "twoone ",
       .caret = 7,
       .want_clipboard = "one "},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(TextBoxEdit, RefusedAndIgnoredKeys) {
  // Draws the line between a refusal and a key that is quietly ignored. The code decides, not the
  // modifier: 13, 27 and 2 are refused without Ctrl as 1 and 10 are with it. Code 9 is the
  // exception among the control codes here and is ignored, like a character typed with Alt.
  // Neither kind may touch the text, the selection or the clipboard.
  const Case cases[] = {
      {.name = "control codes without an editing meaning are refused",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .clipboard = "Z",
       .keys = {Code(1, kCtrl), Code(10, kCtrl), Code(13), Code(27),
                Code(26, kCtrl), Code(31, kCtrl), Code(2)},
       .caret = 4,
       .anchor = 1,
       .refused = 7},
      {.name = "Ctrl+I, Alt, Tab, function and unknown keys do nothing",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .clipboard = "Z",
       .keys = {Code(9, kCtrl), Nav(Key::Left, kAlt), Nav(Key::Home, kAlt),
                Char('x', kAlt), Nav(Key::Insert, kAlt), Nav(Key::Tab),
                Nav(Key::Tab, kCtrl), Nav(Key::Function), Nav(Key::Other)},
       .caret = 4,
       .anchor = 1},
  };
  for (const Case& c : cases) RunCase(c);
}

// A read-only box refuses every key that edits, with the beep, even where
// the edit would have found nothing to change; it moves, selects and
// copies as any box does.
TEST(TextBoxReadOnly, RefusesEditsAndStillMovesSelectsAndCopies) {
  // In the copy row two Shift+Rights select "on", which is copied first. End goes to 7, Ctrl+Left
  // to 4 and Shift+Home to 0 with the anchor at 4, so the second copy replaces it with "one ". The
  // refusals include Insert alone, so the overwrite flag cannot change from within a read-only
  // box.
  const Case cases[] = {
      {.name = "keys that edit",
       .text = "abcdef",
       .sel_start = 1,
       .sel_length = 3,
       .clipboard = "Z",
       .keys = {Char('x'), Code(0xE9), Backspace(), Code(8, kCtrl), Delete(),
                Delete(kCtrl), Delete(kShift), Code(24, kCtrl), Code(22, kCtrl),
                Nav(Key::Insert, kShift), Nav(Key::Insert), Code(1, kCtrl)},
       .caret = 4,
       .anchor = 1,
       .refused = 12,
       .read_only = true},
      {.name = "edits that would change nothing",
       .text = "abc",
       .keys = {Backspace(), Code(24, kCtrl), Code(22, kCtrl)},
       .refused = 3,
       .read_only = true},
      {.name = "typing over in overwrite mode, which stays on",
       .text = "abc",
       .overwrite = true,
       .keys = {Char('x'), Nav(Key::Insert)},
       .refused = 2,
       .read_only = true},
      {.name = "caret keys, Shift, and copy",
       .text = "one two",
       .keys = {Nav(Key::Right, kShift), Nav(Key::Right, kShift),
                Code(3, kCtrl), Nav(Key::End), Nav(Key::Left, kCtrl),
                Nav(Key::Home, kShift), Nav(Key::Insert, kCtrl)},
       .caret = 0,
       .anchor = 4,
       .want_clipboard = "one ",
       .read_only = true},
      // End puts the caret at 20, two extra columns past the last; Up
      // steps back inside the columns.
      {.name = "a caret pulled past the columns scrolls",
       .text = std::string(20, 'a'),
       .width = 5,
       .keys = {Nav(Key::End), Nav(Key::Up)},
       .caret = 19,
       .scroll = 18,
       .read_only = true},
      {.name = "keys it has no use for do nothing",
       .text = "abc",
       .keys = {Nav(Key::Tab), Nav(Key::Function), Char('x', kAlt),
                Nav(Key::PageUp), Code(9, kCtrl)},
       .read_only = true},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(TextBoxReadOnly, InsertIsRefusedAndSetTextStillSets) {
  TextBox box(37);
  box.SetReadOnly(true);
  box.SetText("abc");
  box.SetSelStart(1);
  // Insert takes text directly, not through a key, and must honour read-only by itself.
  EXPECT_EQ(box.Insert("xyz"), EditResult::Refused);
  // The values are text, caret, selection start, selection length and scroll. The parentheses
  // around the snapshot are needed because the preprocessor would otherwise split the macro
  // argument at the commas inside the braces.
  EXPECT_TRUE(Take(box) == (Snapshot{"abc", 1, 1, 0, 0}));
  // Also moves the caret from 1 back to 0, which is why the later Insert lands in front of "new".
  box.SetText("new");
  EXPECT_EQ(box.text(), "new");
  box.SetReadOnly(false);
  EXPECT_EQ(box.Insert("xyz"), EditResult::Done);
  EXPECT_EQ(box.text(), "xyznew");
}

TEST(TextBoxEdit, LengthLimit) {
  // One short of the limit, so that exactly one more character fits.
  const std::string almost(kMaxTextLength - 1, 'a');
  const std::string full(kMaxTextLength, 'a');
  // The limit applies to the length after the edit, with what is replaced taken off first. A text
  // 7 short of it takes 7 pasted characters and refuses 8 as a whole, without pasting a part. The
  // scroll in the first row comes from placing the caret at almost.size(), 28 columns in; the
  // typed character moves it to column 29, still in view, so the scroll stays.
  const Case cases[] = {
      {.name = "the character after the limit is refused",
       .text = almost,
       .sel_start = almost.size(),
       .keys = {Char('b'), Char('c'), Char('d')},
       .want_text = almost + "b",
       .caret = kMaxTextLength,
       .scroll = almost.size() - 36 + 8,
       .refused = 2},
      {.name = "a full text still takes a character over a selection",
       .text = full,
       .sel_length = 2,
       .keys = {Char('b')},
       .want_text = "b" + full.substr(2),
       .caret = 1},
      {.name = "a full text still takes overwriting, but not at the end",
       .text = full,
       .sel_start = kMaxTextLength - 1,
       .overwrite = true,
       .keys = {Char('b'), Char('c')},
       .want_text = full.substr(1) + "b",
       .caret = kMaxTextLength,
       .scroll = kMaxTextLength - 1 - 36 + 8,
       .refused = 1},
      {.name = "a paste that would pass the limit is refused",
       .text = full.substr(7),
       .sel_start = 3,
       .clipboard = "12345678",
       .keys = {Code(22, kCtrl), Nav(Key::Insert, kShift)},
       .caret = 3,
       .refused = 2},
      {.name = "a paste that reaches the limit exactly is taken",
       .text = full.substr(7),
       .clipboard = "1234567",
       .keys = {Code(22, kCtrl)},
       .want_text = "1234567" + full.substr(7),
       .caret = 7},
      {.name = "a paste over a selection counts what it replaces",
       .text = full,
       .sel_length = 3,
       .clipboard = "xyz",
       .keys = {Code(22, kCtrl)},
       .want_text = "xyz" + full.substr(3),
       .caret = 3},
  };
  for (const Case& c : cases) RunCase(c);
}

// A caret leaving on the right sets the scroll to caret - (width - 1) + extra, one leaving on the
// left to caret - extra but not below 0. The extra is 8 columns at width 37, 2 at width 5 and none
// at width 4. End in sixty characters at width 37 gives 60 - 36 + 8 = 32.
TEST(TextBoxScroll, KeysKeepExtraColumnsOnTheSideTheCaretLeaves) {
  const std::string sixty(60, 'a');
  const std::string forty(40, 'a');
  const std::string twenty(20, 'a');
  // After End the field shows from 32. 28 Lefts bring the caret to 32, the first visible column,
  // and nothing scrolls; the 29th brings it to 31 and the scroll to 31 - 8 = 23. With forty
  // characters the scroll goes from 12 to 3 and then, as the caret reaches 2, to 0 because 2 - 8
  // is negative. The rows without keys show that setting a selection scrolls by the same rule.
  const Case cases[] = {
      {.name = "w37: the last column is still inside",
       .keys = Typed(std::string(36, 'x')),
       .want_text = std::string(36, 'x'),
       .caret = 36},
      {.name = "w37: leaving on the right keeps 8 columns ahead",
       .keys = Typed(std::string(37, 'x')),
       .want_text = std::string(37, 'x'),
       .caret = 37,
       .scroll = 9},
      {.name = "w37: Right leaves the same way",
       .text = sixty,
       .keys = Repeat(37, Nav(Key::Right)),
       .caret = 37,
       .scroll = 9},
      {.name = "w37: End",
       .text = sixty,
       .keys = {Nav(Key::End)},
       .caret = 60,
       .scroll = 32},
      {.name = "w37: the first column is still inside",
       .text = sixty,
       .keys = Join({{Nav(Key::End)}, Repeat(28, Nav(Key::Left))}),
       .caret = 32,
       .scroll = 32},
      {.name = "w37: leaving on the left keeps 8 columns behind",
       .text = sixty,
       .keys = Join({{Nav(Key::End)}, Repeat(29, Nav(Key::Left))}),
       .caret = 31,
       .scroll = 23},
      {.name = "w37: never back beyond the start",
       .text = forty,
       .keys = Join({{Nav(Key::End)}, Repeat(38, Nav(Key::Left))}),
       .caret = 2,
       .scroll = 0},
      {.name = "w5: 2 columns ahead",
       .width = 5,
       .keys = Typed("12345"),
       .want_text = "12345",
       .caret = 5,
       .scroll = 3},
      {.name = "w5: 4 characters fit",
       .width = 5,
       .keys = Typed("1234"),
       .want_text = "1234",
       .caret = 4},
      {.name = "w5: 2 columns behind",
       .text = twenty,
       .width = 5,
       .keys = Join({{Nav(Key::End)}, Repeat(3, Nav(Key::Left))}),
       .caret = 17,
       .scroll = 15},
      {.name = "w4: no extra columns ahead",
       .width = 4,
       .keys = Typed("1234"),
       .want_text = "1234",
       .caret = 4,
       .scroll = 1},
      {.name = "w4: no extra columns behind",
       .text = twenty,
       .width = 4,
       .keys = Join({{Nav(Key::End)}, Repeat(4, Nav(Key::Left))}),
       .caret = 16,
       .scroll = 16},
      {.name = "entering a long field shows the caret after the text",
       .text = forty,
       .sel_length = 40,
       .caret = 40,
       .anchor = 0,
       .scroll = 12},
      {.name = "entering a field that fits does not scroll",
       .text = std::string(30, 'a'),
       .sel_length = 30,
       .caret = 30,
       .anchor = 0},
      {.name = "typing over a long selected text scrolls back",
       .text = forty,
       .sel_length = 40,
       .keys = {Char('x')},
       .want_text = "x",
       .caret = 1},
  };
  for (const Case& c : cases) RunCase(c);
}

// A shorter text scrolls only where the caret would leave the columns,
// as every other edit does.
TEST(TextBoxScroll, ShorterText) {
  const std::string thirty(30, 'a');
  const std::string forty(40, 'a');
  // Forty different letters, so that the remaining text also shows which characters were deleted.
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  // At width 10 the extra is 4 columns. A caret at 30 scrolls to 30 - 9 + 4 = 25, and two
  // Backspaces to 28 leave it in view. Deleting the selection from 6 to 30 puts the caret at 6,
  // left of 25, so the scroll becomes 6 - 4 = 2. In the last row the caret stands at 20 with the
  // scroll at 12, and cutting off the text behind it moves neither.
  const Case cases[] = {
      // Forty typed into a field of 37 scroll it by 9 (from J); five
      // Backspaces leave the caret in view, so the field still shows from
      // J, the caret 26 columns in.
      {.name = "backspace with the caret in view keeps the scroll",
       .keys = Join({Typed(letters), Repeat(5, Backspace())}),
       .want_text = letters.substr(0, 35),
       .caret = 35,
       .scroll = 9},
      {.name = "backspace at the end of a scrolled narrow field",
       .text = thirty,
       .sel_start = 30,
       .width = 10,
       .keys = {Backspace(), Backspace()},
       .want_text = std::string(28, 'a'),
       .caret = 28,
       .scroll = 25},
      {.name = "the caret leaving on the left follows the usual rule",
       .text = thirty,
       .sel_start = 6,
       .sel_length = 24,
       .width = 10,
       .keys = {Delete()},
       .want_text = std::string(6, 'a'),
       .caret = 6,
       .scroll = 2},
      {.name = "Ctrl+Delete leaves the caret, so the scroll stays",
       .text = forty,
       .keys =
           Join({{Nav(Key::End)}, Repeat(20, Nav(Key::Left)), {Delete(kCtrl)}}),
       .want_text = std::string(20, 'a'),
       .caret = 20,
       .scroll = 12},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(TextBoxSelection, SetSelStartAndSetSelLength) {
  // These rows have no keys, so they check the setters alone. With the largest length, start plus
  // length would wrap around to 1 in unsigned arithmetic; the expected result is a selection from
  // 2 to the end at 6.
  const Case cases[] = {
      {.name = "start past the end goes to the end",
       .text = "abc",
       .sel_start = 10,
       .caret = 3},
      {.name = "length past the end selects to the end",
       .text = "abcdef",
       .sel_start = 2,
       .sel_length = 100,
       .caret = 6,
       .anchor = 2},
      {.name = "the largest length does not wrap around",
       .text = "abcdef",
       .sel_start = 2,
       .sel_length = std::numeric_limits<std::size_t>::max(),
       .caret = 6,
       .anchor = 2},
      {.name = "length 0 selects nothing",
       .text = "abcdef",
       .sel_start = 2,
       .caret = 2},
      {.name = "a start at the end selects nothing",
       .text = "abc",
       .sel_start = 3,
       .sel_length = 2,
       .caret = 3},
      {.name = "an empty text selects nothing", .sel_length = 5},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(TextBoxSelection, LengthCountsFromTheSelectionStart) {
  TextBox box(37);
  box.SetText("abcdef");
  box.SetSelStart(4);
  EditContext context;
  box.Edit(Nav(Key::Left, kShift), context);
  box.Edit(Nav(Key::Left, kShift), context);  // selects 2 to 4, caret at 2
  // The lower end of the selection counts, wherever the caret and the anchor are. From 2 a length
  // of 1 puts the caret at 3; counted from the anchor at 4 it would end at 5.
  box.SetSelLength(1);
  EXPECT_EQ(box.caret(), 3u);
  EXPECT_EQ(box.selection_start(), 2u);
  EXPECT_EQ(box.selection_length(), 1u);
}

TEST(TextBoxSelection, SetTextStartsOver) {
  TextBox box(5);
  box.SetText(std::string(20, 'a'));
  box.SetSelStart(15);
  box.SetSelLength(3);
  // Makes sure there is a scroll to reset; without one, the 0 expected at the end would prove
  // nothing.
  ASSERT_NE(box.scroll(), 0u);
  box.SetText("xyz");
  EXPECT_TRUE(Take(box) == (Snapshot{"xyz", 0, 0, 0, 0}));
}

TEST(TextBoxPress, PlacesTheCaretWithoutExtraColumns) {
  TextBox box(37);
  box.SetText(std::string(60, 'a'));
  // The steps run on one box, each starting from the caret, anchor and scroll the last one left. A
  // press lands on column plus scroll, held between 0 and the length of the text: 5 with a scroll
  // of 14 is 19, and then -3 is 11. Scrolling goes just far enough to show the caret, so 50 gives
  // 50 - 36 = 14 rather than the 22 a key would give.
  const struct {
    // Counted from the left edge of the field as it is scrolled. Negative values and values past
    // the width come from dragging outside it.
    int column;
    // A drag moves the caret and keeps the anchor; a press without it sets both to the same place.
    bool drag;
    std::size_t caret, anchor, scroll;
  } steps[] = {
      {10, false, 10, 10, 0},
      {50, true, 50, 10, 14},   // past the right edge: just enough scroll
      {5, false, 19, 19, 14},   // a press drops the selection
      {-3, true, 11, 19, 11},   // past the left edge: just enough scroll
      {100, true, 60, 19, 24},  // not past the end of the text
      {-100, true, 0, 19, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message()
                 << step.column << (step.drag ? " drag" : ""));
    box.Press(step.column, step.drag);
    EXPECT_EQ(box.caret(), step.caret);
    EXPECT_EQ(box.selection_start(), std::min(step.caret, step.anchor));
    EXPECT_EQ(box.selection_length(), std::max(step.caret, step.anchor) -
                                          std::min(step.caret, step.anchor));
    EXPECT_EQ(box.scroll(), step.scroll);
  }
}

TEST(TextBoxPress, BeyondTheTextPutsTheCaretAtItsEnd) {
  TextBox box(37);
  box.SetText("abc");
  // Column 20 is inside the field but past the three characters, so the caret goes to 3.
  box.Press(20, false);
  EXPECT_EQ(box.caret(), 3u);
  EXPECT_EQ(box.selection_length(), 0u);
}

// Running out of memory while the text or the clipboard grows refuses the
// key and keeps everything as it was.
TEST(TextBoxEdit, OutOfMemoryRefuses) {
  // Each key needs memory for a different string: typing and pasting make the text grow, copying
  // and cutting make the clipboard grow from 11 characters to 20.
  const struct {
    const char* name;
    std::size_t sel_length;  // more than the clipboard holds without memory
    KeyEvent key;
  } cases[] = {
      {"typing", 0, Char('x')},
      {"pasting", 0, Code(22, kCtrl)},
      {"copying", 20, Code(3, kCtrl)},
      {"cutting", 20, Code(24, kCtrl)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextBox box(37);
    box.SetText(std::string(40, 'a'));  // no room to spare
    box.SetSelStart(10);
    box.SetSelLength(c.sel_length);
    EditContext context{"pasted text", false};
    // Has to be taken before the flag is set, since copying the forty characters allocates as
    // well.
    const Snapshot before = Take(box);
    fail_allocations = true;
    // The only call made while allocation fails. The result is kept in a variable and checked
    // later, because a failing check would itself need memory for its message.
    const EditResult result = box.Edit(c.key, context);
    fail_allocations = false;
    EXPECT_EQ(result, EditResult::Refused);
    // For cutting this means all or nothing: when the clipboard cannot take the characters, they
    // must still be in the text and still be selected.
    EXPECT_TRUE(Take(box) == before);
    EXPECT_EQ(context.clipboard, "pasted text");
  }
}

}  // namespace
}  // namespace forms
