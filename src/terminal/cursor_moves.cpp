/*
 * Picks a cursor move by its byte count and builds the sequence only afterwards. The sizes
 * computed in ChooseMove and Counted must match what Build appends, or the longer move may win.
 */
#include "terminal/cursor_moves.h"

namespace terminal {
namespace {

std::size_t Digits(int number) {
  std::size_t digits = 1;
  while (number >= 10) {
    number /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

Move Counted(int count, char final_byte) {
  // The 3 is ESC, '[' and the final byte: a count of 1 takes 3 bytes, 12 takes 5.
  return {final_byte, count, 1, 3 + (count > 1 ? Digits(count) : 0)};
}

Move ChooseMove(const TermState& from, int row, int column) {
  const Move absolute{'H', row + 1, column + 1,
                      3 + (row > 0 ? Digits(row + 1) : 0) +
                          (column > 0 ? 1 + Digits(column + 1) : 0)};
  if (from.row != row) return absolute;
  if (!from.pending_wrap && from.column == column) return {};
  if (from.pending_wrap) return absolute;
  const Move relative = column > from.column
                            ? Counted(column - from.column, 'C')
                            : Counted(from.column - column, 'D');
  // From column 9 to 12 in row 0, relative takes 4 bytes and absolute 6; a tie goes to absolute.
  return relative.size < absolute.size ? relative : absolute;
}

SequenceBuffer Build(const Move& move) {
  if (move.final_byte == '\0') return {};
  SequenceBuffer sequence("\x1b[");
  if (move.first > 1) sequence.AppendNumber(move.first);
  if (move.final_byte == 'H' && move.second > 1) {
    sequence.Append(";");
    sequence.AppendNumber(move.second);
  }
  sequence.Append(std::string_view(&move.final_byte, 1));
  return sequence;
}

}  // namespace terminal
