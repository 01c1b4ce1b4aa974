// The rules of one bracketed paste, apart from the form and the terminal:
// which of its characters go to the form and in what pieces, what is
// dropped past the size limit, and the one beep a paste may sound.
#pragma once

#include <cstddef>
#include <string>

#include "terminal/key_event.h"

namespace forms {

// The form takes a paste in pieces of this size, so a long one is drawn as
// it comes in.
inline constexpr std::size_t kPasteChunk = 64 * 1024;
// Past this many characters the rest of a paste, up to its end marker, is
// dropped: no field holds more than 32767 characters anyway.
inline constexpr std::size_t kPasteMaxCharacters = 16 * 1024 * 1024;

class Paste {
 public:
  // What the caller does with one key of the paste.
  enum class Step : std::uint8_t {
    Kept,       // gathered into the piece
    PieceFull,  // gathered, and the piece is to go to the form now
    Alone,      // the piece goes to the form, then this key by itself
    Dropped,    // past the limit, or no character
  };

  // A paste begins: nothing gathered, nothing beeped.
  void Begin();

  // One key of the paste: a character, or one that code page 437 lacks,
  // which goes through the field's key-press procedure like any other.
  Step Take(const terminal::KeyEvent& key);

  // The characters gathered since the last call, as code page 437 bytes.
  std::string TakePiece();

  // Whether to beep now, once the form has handled what it was given;
  // refused: the form refused something of it. A paste beeps once at most,
  // for refusals and for the dropped rest alike.
  bool Beep(bool refused);

 private:
  std::string piece_;
  std::size_t taken_ = 0;
  bool over_limit_ = false;
  bool beeped_ = false;
};

}  // namespace forms
