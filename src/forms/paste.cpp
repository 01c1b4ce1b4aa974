/*
 * Sorts a paste's keys into a gathered piece, keys passed singly and dropped ones, with a count
 * and flags that last until Begin resets them.
 */
#include "forms/paste.h"

#include <utility>

namespace forms {

void Paste::Begin() { *this = Paste(); }

Paste::Step Paste::Take(const terminal::KeyEvent& key) {
  const bool character =
      key.key == terminal::Key::Character && (key.code > 0 && key.code <= 0xFF);
  const bool untypeable =
      key.key == terminal::Key::Character && key.code == terminal::kUntypeable;
  if (!character && !untypeable) return Step::Dropped;
  if (taken_ >= kPasteMaxCharacters) {
    over_limit_ = true;
    return Step::Dropped;
  }
  ++taken_;
  // The piece is left as it is, so the caller must send it before this key to keep the order.
  if (untypeable) return Step::Alone;
  piece_.push_back(static_cast<char>(key.code));
  return piece_.size() >= kPasteChunk ? Step::PieceFull : Step::Kept;
}

std::string Paste::TakePiece() { return std::exchange(piece_, {}); }

bool Paste::Beep(bool refused) {
  if (beeped_ || !(refused || over_limit_)) return false;
  beeped_ = true;
  return true;
}

}  // namespace forms
