#include "terminal/row_painter.h"

#include <algorithm>

namespace terminal {

bool CanErase(const Frame& frame, std::uint16_t attr, bool to_row_end) {
  if (Background(attr) == kDefaultColour) return true;
  const bool beyond = to_row_end && frame.terminal_columns > frame.columns;
  return frame.options.colour && frame.options.background_erase && !beyond;
}

namespace {

bool BottomRight(const Frame& frame, int row, int column) {
  return row == frame.terminal_rows - 1 && column == frame.terminal_columns - 1;
}

}  // namespace

bool MayPaint(const Frame& frame, int row, int column, Look look) {
  return !frame.options.immediate_wrap || !BottomRight(frame, row, column) ||
         (IsBlank(look) && CanErase(frame, look.attr, false));
}

void Painter::EraseScreen(std::uint16_t attr) {
  SetPen(ChoosePen(state_.pen, {Need::Erase, attr}));
  out_->append("\x1b[2J");
}

void Painter::PlaceCursor(int row, int column) {
  out_->append(Build(ChooseMove(state_, row, column)).view());
  state_.row = row;
  state_.column = column;
  state_.pending_wrap = false;
}

int Painter::PaintRow(const RowJob& job) {
  int erased_from = frame_->columns;
  int column = 0;
  for (;;) {
    while (column < frame_->columns && !job.dirty[column]) ++column;
    if (column >= frame_->columns) return erased_from;
    GoTo(job, column);
    if (IsBlank(job.target[column])) {
      column = PaintBlanks(job, column, erased_from);
    } else {
      SetPen(ChoosePen(state_.pen, {Need::Glyph, job.target[column].attr}));
      WriteCells(job.target, column, column + 1);
      ++column;
    }
  }
}

bool Painter::Meets(std::uint16_t pen, Requirement requirement) const {
  if (requirement.need == Need::Erase) {
    // Without colour, nothing but the plain pen is trusted to erase plain.
    if (!frame_->options.colour) return pen == kDefaultColours;
    if (!frame_->options.background_erase) return true;  // never coloured
    return pen != kUnknownPen &&
           Background(pen) == Background(requirement.attr);
  }
  if (pen == kUnknownPen) return false;
  return requirement.need == Need::Glyph
             ? pen == requirement.attr
             : Background(pen) == Background(requirement.attr);
}

// The pen to switch to: the one it has if that will do, else the
// attribute itself (without colour, only the plain pen erases).
std::uint16_t Painter::ChoosePen(std::uint16_t pen,
                                 Requirement requirement) const {
  if (Meets(pen, requirement)) return pen;
  if (requirement.need == Need::Erase && !frame_->options.colour) {
    return kDefaultColours;
  }
  return requirement.attr;
}

std::size_t Painter::PenCost(std::uint16_t pen, Requirement requirement) const {
  return SgrSize(pen, ChoosePen(pen, requirement), frame_->options.colour);
}

void Painter::SetPen(std::uint16_t pen) {
  AppendSgr(*out_, state_.pen, pen, frame_->options.colour);
  state_.pen = pen;
}

// Bytes to rewrite the cells [from, to) as they are with this pen, or
// limit when that is impossible or not cheaper than limit.
std::size_t Painter::WriteThroughCost(const Look* target, int from, int to,
                                      std::uint16_t pen,
                                      std::size_t limit) const {
  if (pen == kUnknownPen) return limit;
  std::size_t cost = 0;
  for (int column = from; column < to && cost < limit; ++column) {
    const Look look = target[column];
    const bool drawable = IsBlank(look)
                              ? Background(look.attr) == Background(pen)
                              : look.attr == pen;
    if (!drawable) return limit;
    cost += frame_->options.charset.Length(look.glyph);
  }
  return std::min(cost, limit);
}

// From (job.row, from) with this pen: reaching `to` and setting the pen
// it needs.
std::size_t Painter::ReachCost(const RowJob& job, int from, int to,
                               std::uint16_t pen) const {
  const TermState there{job.row, from, false, pen};
  const std::size_t move = ChooseMove(there, job.row, to).size;
  const std::size_t cost =
      frame_->rewrite
          ? std::min(move, WriteThroughCost(job.target, from, to, pen, move))
          : move;
  const Look look = job.target[to];
  return cost +
         PenCost(pen, {IsBlank(look) ? Need::Blank : Need::Glyph, look.attr});
}

void Painter::GoTo(const RowJob& job, int column) {
  const Move move = ChooseMove(state_, job.row, column);
  if (move.size == 0) return;
  if (frame_->rewrite && state_.row == job.row && !state_.pending_wrap &&
      state_.column < column &&
      WriteThroughCost(job.target, state_.column, column, state_.pen,
                       move.size) < move.size) {
    WriteCells(job.target, state_.column, column);
    return;
  }
  out_->append(Build(move).view());
  state_.row = job.row;
  state_.column = column;
  state_.pending_wrap = false;
}

// Pre: the cursor is at `from` in the job's row, the pen draws them.
void Painter::WriteCells(const Look* target, int from, int to) {
  for (int column = from; column < to; ++column) {
    frame_->options.charset.Append(*out_, target[column].glyph);
  }
  state_.column = to;
  if (to == frame_->terminal_columns) {
    state_.column = to - 1;
    state_.pending_wrap = true;
  }
}

// Pre: the cursor is at `start`, a dirty blank. Paints the run of blanks
// of its background that begins there, up to its last dirty cell, with
// spaces or an erase (ECH, or EL when the run reaches the row's end),
// whichever costs less with what follows; spaces go over its first dirty
// cells only, unless the frame may rewrite. Returns the column painting
// goes on from; an EL sets erased_from.
int Painter::PaintBlanks(const RowJob& job, int start, int& erased_from) {
  const int columns = frame_->columns;
  const bool colour = frame_->options.colour;
  const Look first = job.target[start];
  const int background = Background(first.attr);
  int end = start;
  int last_dirty = start;
  while (end < columns && IsBlank(job.target[end]) &&
         Background(job.target[end].attr) == background) {
    if (job.dirty[end]) last_dirty = end;
    ++end;
  }
  const int count = last_dirty + 1 - start;
  int spaces_end = last_dirty + 1;
  if (!frame_->rewrite) {
    spaces_end = start;
    while (spaces_end <= last_dirty && job.dirty[spaces_end]) ++spaces_end;
  }
  // Spaces up to the bottom-right cell would scroll where the terminal
  // wraps at once; MayPaint let that cell be dirty only for an erase.
  const bool spaces = !frame_->options.immediate_wrap ||
                      !BottomRight(*frame_, job.row, spaces_end - 1);
  // The next cell to paint after the erase, and after the spaces.
  int next = last_dirty + 1;
  while (next < columns && !job.dirty[next]) ++next;
  int next_after_spaces = spaces_end;
  while (next_after_spaces < columns && !job.dirty[next_after_spaces]) {
    ++next_after_spaces;
  }

  const std::uint16_t space_pen =
      ChoosePen(state_.pen, {Need::Blank, first.attr});
  std::size_t space_cost = SgrSize(state_.pen, space_pen, colour) +
                           static_cast<std::size_t>(spaces_end - start);
  if (next_after_spaces < columns) {
    space_cost += ReachCost(job, spaces_end, next_after_spaces, space_pen);
  }

  // EL where the run reaches the row's end and it may, else ECH.
  const bool to_end = end == columns && CanErase(*frame_, first.attr, true);
  if (CanErase(*frame_, first.attr, false)) {
    const std::uint16_t erase_pen =
        ChoosePen(state_.pen, {Need::Erase, first.attr});
    const SequenceBuffer erase =
        to_end ? SequenceBuffer("\x1b[K") : Build(Counted(count, 'X'));
    std::size_t erase_cost =
        SgrSize(state_.pen, erase_pen, colour) + erase.size();
    if (next < columns && !to_end) {
      erase_cost += ReachCost(job, start, next, erase_pen);
    }
    if (erase_cost < space_cost || !spaces) {
      SetPen(erase_pen);
      out_->append(erase.view());
      if (!to_end) return last_dirty + 1;
      erased_from = start;
      return columns;
    }
  }
  SetPen(space_pen);
  WriteCells(job.target, start, spaces_end);
  return spaces_end;
}

}  // namespace terminal
