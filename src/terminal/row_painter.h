// The row painter: one row's differing cells, left to right, each step the
// cheaper way by counting bytes (a move or rewriting the cells in between,
// spaces or an erase for blanks, the shortest SGR to a pen that draws the
// next cell).
#pragma once

#include <cstdint>
#include <string>

#include "terminal/cursor_moves.h"
#include "terminal/output_options.h"

namespace terminal {

// A cell as the terminal shows it: glyph is a byte that looks as the
// cell's does (' ' for every blank); attr is what it is drawn in, without
// the Linux console's missing bright backgrounds, or without colour its
// monochrome look.
struct Look {
  std::uint8_t glyph;
  std::uint16_t attr;
};

inline bool IsBlank(Look look) { return look.glyph == ' '; }

// A blank shows only its background: blanks of the same background are
// equal whatever their foreground.
inline bool Same(Look a, Look b) {
  if (a.glyph != b.glyph) return false;
  return IsBlank(a) ? Background(a.attr) == Background(b.attr)
                    : a.attr == b.attr;
}

// The frame being painted: the cells' rows and columns, and the
// terminal's, which may be larger (the rest of it is blank).
struct Frame {
  const OutputOptions& options;
  int rows = 0;
  int columns = 0;
  int terminal_rows = 0;
  int terminal_columns = 0;
  // The frame begins with the whole screen erased, so every cell is new to
  // whoever reads it: cells already right may be written again to move
  // over them. Otherwise a cell the frame before showed as it is now is
  // never written again, since a screen reader speaks what is written.
  bool rewrite = false;
};

// Whether an erase can leave blanks of attr: an erase fills in the
// pen's background (only where the terminal does that, and never without
// colour), and to the end of a row also the terminal's cells beyond ours.
bool CanErase(const Frame& frame, std::uint16_t attr, bool to_row_end);

// Whether the cell may be painted as look. On a terminal that wraps at once
// a glyph in the bottom-right cell scrolls the screen: there only a blank
// that an erase can leave is painted, by that erase.
bool MayPaint(const Frame& frame, int row, int column, Look look);

// One row to paint. dirty marks the cells to paint.
struct RowJob {
  int row = 0;
  const Look* target = nullptr;
  const std::uint8_t* dirty = nullptr;
};

class Painter {
 public:
  Painter(const Frame& frame, const TermState& state, std::string& out)
      : frame_(&frame), state_(state), out_(&out) {}

  const TermState& state() const { return state_; }

  // ED 2 in attr's background.
  void EraseScreen(std::uint16_t attr);
  void PlaceCursor(int row, int column);
  // Returns the column from which an EL left the row as target wants it
  // (the row's columns when none was sent).
  int PaintRow(const RowJob& job);

 private:
  enum class Need : std::uint8_t {
    Glyph,  // draw in exactly this attribute
    Blank,  // draw a space in this attribute's background
    Erase,  // erase into this attribute's background
  };
  struct Requirement {
    Need need;
    std::uint16_t attr;
  };

  bool Meets(std::uint16_t pen, Requirement requirement) const;
  std::uint16_t ChoosePen(std::uint16_t pen, Requirement requirement) const;
  std::size_t PenCost(std::uint16_t pen, Requirement requirement) const;
  void SetPen(std::uint16_t pen);
  std::size_t WriteThroughCost(const Look* target, int from, int to,
                               std::uint16_t pen, std::size_t limit) const;
  std::size_t ReachCost(const RowJob& job, int from, int to,
                        std::uint16_t pen) const;
  void GoTo(const RowJob& job, int column);
  void WriteCells(const Look* target, int from, int to);
  int PaintBlanks(const RowJob& job, int start, int& erased_from);

  const Frame* frame_;
  TermState state_;
  std::string* out_;
};

}  // namespace terminal
