// Cursor moves: where the terminal's cursor is, and the shortest sequence
// that takes it somewhere else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "terminal/pen.h"
#include "terminal/sequence_buffer.h"

namespace terminal {

// What the terminal is known to be in while a frame is built.
struct TermState {
  int row = -1;  // -1: where the cursor is, is not known
  int column = 0;
  // The terminal's last column was just written: the next glyph would
  // wrap, and where a relative move goes from here differs between
  // terminals, so only an absolute one is sent.
  bool pending_wrap = false;
  std::uint16_t pen = kUnknownPen;
};

// A cursor move, measured before it is built: CUP, or on the same row the
// relative CUF or CUB when that is shorter. Parameters of 1 are left out;
// a CUP with row 1 keeps its separator.
struct Move {
  char final_byte = '\0';  // '\0': no move at all
  int first = 1;
  int second = 1;
  std::size_t size = 0;
};

Move ChooseMove(const TermState& from, int row, int column);
// A sequence with one count parameter: a relative move, or ECH.
Move Counted(int count, char final_byte);
SequenceBuffer Build(const Move& move);

}  // namespace terminal
