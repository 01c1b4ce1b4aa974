#include "forms/paste.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace forms {
namespace {

using terminal::Key;
using terminal::KeyEvent;
using Step = Paste::Step;

KeyEvent Char(int code) { return {Key::Character, code}; }
const KeyEvent kUntypeable = Char(terminal::kUntypeable);

TEST(Paste, CharactersAreGatheredIntoPieces) {
  Paste paste;
  paste.Begin();
  for (std::size_t i = 1; i < kPasteChunk; ++i) {
    ASSERT_EQ(paste.Take(Char('a')), Step::Kept);
  }
  EXPECT_EQ(paste.Take(Char('b')), Step::PieceFull);
  const std::string piece = paste.TakePiece();
  EXPECT_EQ(piece.size(), kPasteChunk);
  EXPECT_EQ(piece.back(), 'b');
  EXPECT_EQ(paste.TakePiece(), "");
  // High code page bytes are characters too; keys without a code are not.
  EXPECT_EQ(paste.Take(Char(0x82)), Step::Kept);
  EXPECT_EQ(paste.Take({Key::Up}), Step::Dropped);
  EXPECT_EQ(paste.TakePiece(), "\x82");
}

// A character code page 437 lacks goes to the field's key-press procedure
// by itself, after what came before it.
TEST(Paste, AnUntypeableCharacterGoesAlone) {
  Paste paste;
  paste.Begin();
  EXPECT_EQ(paste.Take(Char('x')), Step::Kept);
  EXPECT_EQ(paste.Take(kUntypeable), Step::Alone);
  EXPECT_EQ(paste.TakePiece(), "x");
}

// Past the limit the rest is dropped, however long, and the paste beeps
// once for it, as for any refusal; the next paste starts afresh.
TEST(Paste, PastTheLimitTheRestIsDroppedWithOneBeep) {
  Paste paste;
  paste.Begin();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < kPasteMaxCharacters; ++i) {
    if (paste.Take(Char('7')) == Step::PieceFull)
      kept += paste.TakePiece().size();
  }
  kept += paste.TakePiece().size();
  EXPECT_EQ(kept, kPasteMaxCharacters);
  EXPECT_FALSE(paste.Beep(false));  // nothing dropped yet
  EXPECT_EQ(paste.Take(Char('8')), Step::Dropped);
  EXPECT_EQ(paste.Take(kUntypeable), Step::Dropped);
  EXPECT_EQ(paste.TakePiece(), "");
  EXPECT_TRUE(paste.Beep(false));
  EXPECT_FALSE(paste.Beep(true));
  paste.Begin();
  EXPECT_EQ(paste.Take(Char('9')), Step::Kept);
  EXPECT_FALSE(paste.Beep(false));
}

TEST(Paste, BeepsOncePerPaste) {
  const struct {
    const char* name;
    std::vector<bool> refused;  // what the form refused, piece by piece
    int beeps;
  } cases[] = {
      {"nothing refused", {false, false}, 0},
      {"one piece refused", {false, true, false}, 1},
      {"every piece refused", {true, true, true}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Paste paste;
    paste.Begin();
    int beeps = 0;
    for (const bool refused : c.refused) beeps += paste.Beep(refused) ? 1 : 0;
    EXPECT_EQ(beeps, c.beeps);
  }
}

}  // namespace
}  // namespace forms
