// Frames as few bytes as possible: this editor is used over slow links.
//
// The screen shown last is known cell by cell, so only cells that look
// different are sent. Each row is painted left to right; at every step the
// cheaper way is taken by counting bytes: a cursor move or rewriting the
// unchanged cells in between, spaces or an erase (ECH, or EL to the end of
// the row) for a run of blanks, and the shortest SGR from the pen we have to
// one that draws the next cell (a pen choice that matters later, at an
// erase, is tried out on the rest of the row). A row may also begin with an
// EL and repaint the few glyphs it wiped (a title line).
//
// The frame as a whole is painted in two orders, row by row and one
// attribute at a time (every label, then every value: fewer SGRs for a few
// more moves), over what is shown and, when nothing is known or most of it
// changes, over a screen erased by ED in a common background. The shortest
// output, cursor placement included, is sent.
//
// Decisions:
// - A blank (space, or 0x00 which is drawn as one) shows only its
//   background. Blanks of the same background are equal whatever their
//   foreground; an erased cell has the pen's foreground, which is never
//   drawn. So the terminal looks exactly like `next`, not byte for byte.
// - The Linux console shows a bright background as the dark one (SGR
//   100-107 act as 40-47 there), so on it the bright bit is dropped before
//   comparing and never sent.
// - Reverse video (SGR 7) is used only when both colours are dark: the
//   Linux console keeps the bright bits in place when it swaps colours.
//   Nothing is erased while it is on, since terminals differ on whether an
//   erase then fills in the swapped colour.
// - Autowrap is never relied on: a glyph in a row's last column leaves the
//   cursor in the pending-wrap state, after which only an absolute move is
//   sent, and a frame that ends in that state ends with one.
#include "terminal/renderer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/cp437.h"
#include "terminal/terminal_modes.h"

namespace terminal {
namespace {

constexpr int kDefaultColour = 16;  // the terminal's own, as a colour index
constexpr std::uint16_t kNoHint = kUnknownPen;

// A cell as the terminal shows it: glyph is the byte to send, ' ' for every
// blank; attr has the Linux console's missing bright backgrounds removed.
// Trivial, so that whole screens of it copy as memory.
struct Look {
  std::uint8_t glyph;
  std::uint16_t attr;
};

bool IsBlank(Look look) { return look.glyph == ' '; }

// Of a plain attribute (no kReversed).
int Background(std::uint16_t attr) {
  return attr == kDefaultColours ? kDefaultColour : (attr >> 4) & 0x0F;
}

bool Same(Look a, Look b) {
  if (a.glyph != b.glyph) return false;
  return IsBlank(a) ? Background(a.attr) == Background(b.attr)
                    : a.attr == b.attr;
}

struct GlyphTable {
  std::array<std::uint8_t, 256> shown{};   // the byte a cell is drawn as
  std::array<std::uint8_t, 256> length{};  // its bytes on the wire
};

// Built from AppendGlyph itself: a byte sent as some other single ASCII
// byte (0x00 as ' ', anything outside ASCII as '?' without UTF-8) looks
// exactly like that byte.
const GlyphTable& Glyphs(bool utf8) {
  static const std::array<GlyphTable, 2> tables = [] {
    std::array<GlyphTable, 2> built;
    for (std::size_t mode = 0; mode < built.size(); ++mode) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string sent;
        AppendGlyph(sent, static_cast<std::uint8_t>(byte), mode == 1);
        const auto index = static_cast<std::size_t>(byte);
        built[mode].shown[index] = sent.size() == 1
                                       ? static_cast<std::uint8_t>(sent[0])
                                       : static_cast<std::uint8_t>(byte);
        built[mode].length[index] = static_cast<std::uint8_t>(sent.size());
      }
    }
    return built;
  }();
  return tables[utf8 ? 1 : 0];
}

// Equal cells look equal (the other way round needs their looks).
bool SameCells(const Cell* shown, const Cell* next, int count) {
  unsigned differences = 0;
  for (int i = 0; i < count; ++i) {
    differences |= static_cast<unsigned>(shown[i].glyph ^ next[i].glyph) |
                   static_cast<unsigned>(shown[i].attr ^ next[i].attr);
  }
  return differences == 0;
}

// Pre: the grid has this row and at least one column.
void LooksOfRow(const CellGrid& grid, int row, const GlyphTable& glyphs,
                const OutputOptions& options, Look* looks) {
  // The Linux console has no bright backgrounds.
  const std::uint16_t mask = options.linux_console ? 0x7F : 0xFF;
  const Cell* cells = &grid.at(row, 0);
  for (int column = 0; column < grid.columns(); ++column) {
    const Cell cell = cells[column];
    looks[column] = {glyphs.shown[cell.glyph],
                     cell.attr > 0xFF
                         ? kDefaultColours
                         : static_cast<std::uint16_t>(cell.attr & mask)};
  }
}

// ---- pens -------------------------------------------------------------

bool IsReversed(std::uint16_t pen) {
  return pen != kUnknownPen && (pen & kReversed) != 0;
}

std::uint16_t SwapColours(std::uint16_t attr) {
  return static_cast<std::uint16_t>(((attr & 0x0F) << 4) |
                                    ((attr >> 4) & 0x0F));
}

// The attribute glyphs are drawn in.
std::uint16_t ShownAttr(std::uint16_t pen) {
  return IsReversed(pen) ? SwapColours(pen & 0xFF) : pen;
}

bool CanReverse(std::uint16_t attr) {
  return attr <= 0xFF && (attr & 0x88) == 0;
}

// PC colours have red and blue swapped against ANSI.
int Ansi(int pc) {
  return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8);
}

// A short control sequence, built on the stack.
class Sequence {
 public:
  Sequence() = default;
  explicit Sequence(std::string_view text) { Append(text); }

  void Append(std::string_view text) {
    for (const char c : text) bytes_[size_++] = c;
  }
  void AppendNumber(int number) {
    char digits[12];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0);
    while (count > 0) bytes_[size_++] = digits[--count];
  }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, 32> bytes_{};
  std::size_t size_ = 0;
};

int ForegroundCode(int pc) {
  const int ansi = Ansi(pc);
  return ansi < 8 ? 30 + ansi : 90 + ansi - 8;
}

int BackgroundCode(int pc) {
  const int ansi = Ansi(pc);
  return ansi < 8 ? 40 + ansi : 100 + ansi - 8;
}

// The shortest SGR from one pen to another: only the parts that change, or
// a reset (an empty first parameter) and the whole pen when that is
// shorter or the pen is unknown. Measured before it is built, since pens
// are compared by it all the time.
struct SgrChoice {
  std::size_t size = 0;  // 0: nothing to send
  bool whole = false;
};

SgrChoice ChooseSgr(std::uint16_t from, std::uint16_t to) {
  if (from == to) return {};
  if (to == kDefaultColours) return {3, true};  // CSI m
  const int background = (to >> 4) & 0x0F;
  const bool reversed = IsReversed(to);
  const std::size_t background_size = background >= 8 ? 3 : 2;
  // CSI, the final m, each parameter and the separators between them.
  const std::size_t whole = 3 + 2 + 1 + background_size + (reversed ? 2 : 0) +
                            (from != kDefaultColours ? 1 : 0);
  if (from == kUnknownPen || from == kDefaultColours) return {whole, true};
  std::size_t step = 2;
  if ((from & 0x0F) != (to & 0x0F)) step += 3;
  if (((from >> 4) & 0x0F) != background) step += background_size + 1;
  if (IsReversed(from) != reversed) step += reversed ? 2 : 3;
  return step <= whole ? SgrChoice{step, false} : SgrChoice{whole, true};
}

std::size_t SgrSize(std::uint16_t from, std::uint16_t to) {
  return ChooseSgr(from, to).size;
}

void AppendSgr(std::string& out, std::uint16_t from, std::uint16_t to) {
  const SgrChoice choice = ChooseSgr(from, to);
  if (choice.size == 0) return;
  Sequence sequence("\x1b[");
  bool first = true;
  const auto add = [&](int code) {
    if (!first) sequence.Append(";");
    first = false;
    sequence.AppendNumber(code);
  };
  if (to == kDefaultColours) {
    sequence.Append("m");
    out.append(sequence.view());
    return;
  }
  if (choice.whole && from != kDefaultColours) {
    sequence.Append(";");  // the reset
  }
  const bool all = choice.whole;
  if (all || (from & 0x0F) != (to & 0x0F)) add(ForegroundCode(to & 0x0F));
  if (all || ((from >> 4) & 0x0F) != ((to >> 4) & 0x0F)) {
    add(BackgroundCode((to >> 4) & 0x0F));
  }
  if (all ? IsReversed(to) : IsReversed(from) != IsReversed(to)) {
    add(IsReversed(to) ? 7 : 27);
  }
  sequence.Append("m");
  out.append(sequence.view());
}

// ---- cursor moves -----------------------------------------------------

struct TermState {
  int row = -1;  // -1: where the cursor is, is not known
  int column = 0;
  // The last column was just written: the next glyph would wrap, and where
  // a relative move goes from here differs between terminals.
  bool pending_wrap = false;
  std::uint16_t pen = kUnknownPen;
};

std::size_t Digits(int number) {
  std::size_t digits = 1;
  while (number >= 10) {
    number /= 10;
    ++digits;
  }
  return digits;
}

// A cursor move, measured before it is built. Parameters of 1 are left
// out; a CUP with row 1 keeps its separator.
struct Move {
  char final_byte = '\0';  // '\0': no move at all
  int first = 1;
  int second = 1;
  std::size_t size = 0;
};

Move Relative(int distance, char final_byte) {
  return {final_byte, distance, 1, 3 + (distance > 1 ? Digits(distance) : 0)};
}

Move ChooseMove(const TermState& from, int row, int column) {
  Move best{'H', row + 1, column + 1,
            3 + (row > 0 ? Digits(row + 1) : 0) +
                (column > 0 ? 1 + Digits(column + 1) : 0)};
  if (from.row != row) return best;
  if (!from.pending_wrap && from.column == column) return {};
  const auto keep_shorter = [&best](const Move& other) {
    if (other.size < best.size) best = other;
  };
  keep_shorter({'G', column + 1, 1, 3 + (column > 0 ? Digits(column + 1) : 0)});
  if (!from.pending_wrap) {
    keep_shorter(column > from.column ? Relative(column - from.column, 'C')
                                      : Relative(from.column - column, 'D'));
  }
  return best;
}

Sequence Build(const Move& move) {
  if (move.final_byte == '\0') return {};
  Sequence sequence("\x1b[");
  if (move.first > 1) sequence.AppendNumber(move.first);
  if (move.final_byte == 'H' && move.second > 1) {
    sequence.Append(";");
    sequence.AppendNumber(move.second);
  }
  sequence.Append(std::string_view(&move.final_byte, 1));
  return sequence;
}

Sequence MoveSequence(const TermState& from, int row, int column) {
  return Build(ChooseMove(from, row, column));
}

Sequence EraseCharacters(int count) { return Build(Relative(count, 'X')); }

// ---- painting ---------------------------------------------------------

struct Frame {
  const OutputOptions& options;
  const GlyphTable& glyphs;
  int rows = 0;
  int columns = 0;
};

// What a pen must do for the next step.
enum class Need : std::uint8_t {
  Glyph,  // draw in exactly this attribute
  Blank,  // draw a space in this attribute's background
  Erase,  // erase into this attribute's background
};

struct Requirement {
  Need need;
  std::uint16_t attr;
};

Requirement RequirementFor(Look look) {
  return {IsBlank(look) ? Need::Blank : Need::Glyph, look.attr};
}

// One row to paint. dirty marks the cells to paint, as the terminal shows
// them once the row's own EL (if any) has been sent.
struct RowJob {
  int row = 0;
  const Look* target = nullptr;
  const std::uint8_t* dirty = nullptr;
  // The attribute of the first glyph at or after each column (kNoHint when
  // none): the pen chosen for blanks may as well draw it.
  const std::uint16_t* hints = nullptr;
  int erase_column = 0;  // EL here before anything else at or after it
  std::uint16_t erase_attr = kDefaultColours;
};

// Pen choices tried out per row, and the most colour changes a row may
// have for them to be tried: plenty for a row of the form, while painting
// a row of many colours stays linear.
constexpr int kRolloutsPerRow = 4;
constexpr int kRolloutColours = 8;

class Painter {
 public:
  // With a scratch buffer, choices are tried by painting the rest of the
  // row there; without one the painter is greedy.
  Painter(const Frame& frame, const TermState& state, std::string& out,
          std::string* scratch = nullptr)
      : frame_(&frame), state_(state), out_(&out), scratch_(scratch) {}

  const TermState& state() const { return state_; }

  bool CanErase(std::uint16_t attr) const {
    return frame_->options.background_erase ||
           Background(attr) == kDefaultColour;
  }

  void EraseScreen(std::uint16_t attr) {
    SetPen(ChoosePen(state_.pen, {Need::Erase, attr}, kNoHint));
    out_->append("\x1b[2J");
  }

  void PlaceCursor(int row, int column) {
    Emit(MoveSequence(state_, row, column));
    state_.row = row;
    state_.column = column;
    state_.pending_wrap = false;
  }

  void PaintRow(const RowJob& job) {
    PaintFrom(job, 0, job.erase_column < frame_->columns);
  }

 private:
  void PaintFrom(const RowJob& job, int column, bool erase_pending) {
    for (;;) {
      const int stop = NextStop(job, column, erase_pending);
      if (stop >= frame_->columns) return;
      GoTo(job, stop);
      if (erase_pending && stop == job.erase_column) {
        SetPen(ChoosePen(state_.pen, {Need::Erase, job.erase_attr},
                         job.hints[stop]));
        out_->append("\x1b[K");
        erase_pending = false;
        column = stop;
      } else if (IsBlank(job.target[stop])) {
        column = PaintBlanks(job, stop, erase_pending);
      } else {
        SetPen(GlyphPen(job, stop, erase_pending));
        WriteCells(job.target, stop, stop + 1);
        column = stop + 1;
      }
    }
  }

  std::uint16_t Hint(const RowJob& job, int column) const {
    return column < frame_->columns ? job.hints[column] : kNoHint;
  }

  int NextStop(const RowJob& job, int from, bool erase_pending) const {
    const int end = erase_pending ? job.erase_column : frame_->columns;
    int column = from;
    while (column < end && !job.dirty[column]) ++column;
    return column;
  }

  bool Meets(std::uint16_t pen, Requirement requirement) const {
    if (requirement.need == Need::Erase) {
      if (!frame_->options.background_erase) return true;  // never coloured
      return pen != kUnknownPen && !IsReversed(pen) &&
             Background(pen) == Background(requirement.attr);
    }
    if (pen == kUnknownPen) return false;
    const std::uint16_t shown = ShownAttr(pen);
    return requirement.need == Need::Glyph
               ? shown == requirement.attr
               : Background(shown) == Background(requirement.attr);
  }

  // SGR bytes from this pen to one that draws the hint.
  std::size_t HintCost(std::uint16_t pen, std::uint16_t hint) const {
    if (hint == kNoHint || Meets(pen, {Need::Glyph, hint})) return 0;
    std::size_t cost = SgrSize(pen, hint);
    if (CanReverse(hint)) {
      cost = std::min(cost, SgrSize(pen, static_cast<std::uint16_t>(
                                             SwapColours(hint) | kReversed)));
    }
    return cost;
  }

  // The pen to switch to: the one that meets the requirement with the
  // fewest SGR bytes, counting those to draw the hint after it.
  std::uint16_t ChoosePen(std::uint16_t pen, Requirement requirement,
                          std::uint16_t hint) const {
    if (Meets(pen, requirement)) return pen;
    std::array<std::uint16_t, 8> candidates{};
    std::size_t count = 0;
    const auto add_forms = [&](std::uint16_t attr) {
      candidates[count++] = attr;
      if (CanReverse(attr)) {
        candidates[count++] =
            static_cast<std::uint16_t>(SwapColours(attr) | kReversed);
      }
    };
    if (hint != kNoHint) add_forms(hint);
    add_forms(requirement.attr);
    const int background = Background(requirement.attr);
    const bool coloured = pen != kUnknownPen && pen != kDefaultColours;
    if (requirement.need != Need::Glyph && coloured &&
        background != kDefaultColour) {
      // Keep the foreground, change only the background.
      candidates[count++] =
          static_cast<std::uint16_t>((background << 4) | (pen & 0x0F));
      if (requirement.need == Need::Blank && IsReversed(pen) &&
          background < 8) {
        candidates[count++] =
            static_cast<std::uint16_t>((pen & 0xF0) | background | kReversed);
      }
    }
    std::uint16_t best = kUnknownPen;
    std::size_t best_cost = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!Meets(candidates[i], requirement)) continue;
      const std::size_t cost =
          SgrSize(pen, candidates[i]) + HintCost(candidates[i], hint);
      if (best == kUnknownPen || cost < best_cost) {
        best = candidates[i];
        best_cost = cost;
      }
    }
    return best;
  }

  // The pen for the glyph at stop. Where it can be drawn plainly or by
  // reverse video and the pen changes anyway, both are tried on the rest of
  // the row: what suits this glyph may cost more at an erase further on.
  std::uint16_t GlyphPen(const RowJob& job, int stop, bool erase_pending) {
    const std::uint16_t attr = job.target[stop].attr;
    const std::uint16_t greedy =
        ChoosePen(state_.pen, {Need::Glyph, attr}, Hint(job, stop + 1));
    if (scratch_ == nullptr || greedy == state_.pen || !CanReverse(attr) ||
        rollouts_ == kRolloutsPerRow) {
      return greedy;
    }
    ++rollouts_;
    const auto other =
        greedy == attr
            ? static_cast<std::uint16_t>(SwapColours(attr) | kReversed)
            : attr;
    return RestOfRowCost(job, stop, erase_pending, other) <
                   RestOfRowCost(job, stop, erase_pending, greedy)
               ? other
               : greedy;
  }

  std::size_t RestOfRowCost(const RowJob& job, int stop, bool erase_pending,
                            std::uint16_t pen) const {
    scratch_->clear();
    Painter trial(*frame_, state_, *scratch_);
    trial.SetPen(pen);
    trial.WriteCells(job.target, stop, stop + 1);
    trial.PaintFrom(job, stop + 1, erase_pending);
    return scratch_->size();
  }

  std::size_t PenCost(std::uint16_t pen, Requirement requirement,
                      std::uint16_t hint) const {
    return SgrSize(pen, ChoosePen(pen, requirement, hint));
  }

  void SetPen(std::uint16_t pen) {
    AppendSgr(*out_, state_.pen, pen);
    state_.pen = pen;
  }

  void Emit(const Sequence& sequence) { out_->append(sequence.view()); }

  // Bytes to rewrite the cells [from, to) as they are with this pen, or
  // limit when that is impossible or not cheaper than limit.
  std::size_t WriteThroughCost(const Look* target, int from, int to,
                               std::uint16_t pen, std::size_t limit) const {
    if (pen == kUnknownPen) return limit;
    const std::uint16_t shown = ShownAttr(pen);
    std::size_t cost = 0;
    for (int column = from; column < to && cost < limit; ++column) {
      const Look look = target[column];
      const bool drawable = IsBlank(look)
                                ? Background(look.attr) == Background(shown)
                                : look.attr == shown;
      if (!drawable) return limit;
      cost += frame_->glyphs.length[look.glyph];
    }
    return std::min(cost, limit);
  }

  // From (job.row, from) with this pen: reaching `to` and setting the pen
  // it needs.
  std::size_t ReachCost(const RowJob& job, int from, int to, std::uint16_t pen,
                        bool erase_pending) const {
    const TermState there{job.row, from, false, pen};
    const std::size_t move = ChooseMove(there, job.row, to).size;
    const std::size_t cost =
        std::min(move, WriteThroughCost(job.target, from, to, pen, move));
    const Requirement requirement =
        erase_pending && to == job.erase_column
            ? Requirement{Need::Erase, job.erase_attr}
            : RequirementFor(job.target[to]);
    return cost + PenCost(pen, requirement, job.hints[to]);
  }

  void GoTo(const RowJob& job, int column) {
    const Move move = ChooseMove(state_, job.row, column);
    if (move.size == 0) return;
    if (state_.row == job.row && !state_.pending_wrap &&
        state_.column < column &&
        WriteThroughCost(job.target, state_.column, column, state_.pen,
                         move.size) < move.size) {
      WriteCells(job.target, state_.column, column);
      return;
    }
    Emit(Build(move));
    state_.row = job.row;
    state_.column = column;
    state_.pending_wrap = false;
  }

  // Pre: the cursor is at `from` in the job's row, the pen draws them.
  void WriteCells(const Look* target, int from, int to) {
    for (int column = from; column < to; ++column) {
      AppendGlyph(*out_, target[column].glyph, frame_->options.utf8);
    }
    state_.column = to;
    if (to == frame_->columns) {
      state_.column = to - 1;
      state_.pending_wrap = true;
    }
  }

  // Pre: the cursor is at `start`, a dirty blank. Paints the run of blanks
  // of its background that begins there, up to its last dirty cell, with
  // spaces or an erase, whichever costs less with what follows. Returns the
  // column painting goes on from.
  int PaintBlanks(const RowJob& job, int start, bool erase_pending) {
    const int columns = frame_->columns;
    const Look first = job.target[start];
    const int background = Background(first.attr);
    const int limit = erase_pending ? job.erase_column : columns;
    int end = start;
    int last_dirty = start;
    while (end < limit && IsBlank(job.target[end]) &&
           Background(job.target[end].attr) == background) {
      if (job.dirty[end]) last_dirty = end;
      ++end;
    }
    const int count = last_dirty + 1 - start;
    const int next = NextStop(job, last_dirty + 1, erase_pending);
    const std::uint16_t hint = job.hints[start];

    const std::uint16_t space_pen =
        ChoosePen(state_.pen, {Need::Blank, first.attr}, hint);
    std::size_t space_cost =
        SgrSize(state_.pen, space_pen) + static_cast<std::size_t>(count);
    if (next < columns) {
      space_cost +=
          ReachCost(job, last_dirty + 1, next, space_pen, erase_pending);
    }

    if (CanErase(first.attr)) {
      const std::uint16_t erase_pen =
          ChoosePen(state_.pen, {Need::Erase, first.attr}, hint);
      const bool to_end = end == columns;
      const Sequence erase =
          to_end ? Sequence("\x1b[K") : EraseCharacters(count);
      std::size_t erase_cost = SgrSize(state_.pen, erase_pen) + erase.size();
      if (next < columns && !to_end) {
        erase_cost += ReachCost(job, start, next, erase_pen, erase_pending);
      }
      if (erase_cost < space_cost) {
        SetPen(erase_pen);
        Emit(erase);
        return to_end ? columns : last_dirty + 1;
      }
    }
    SetPen(space_pen);
    WriteCells(job.target, start, last_dirty + 1);
    return last_dirty + 1;
  }

  const Frame* frame_;
  TermState state_;
  std::string* out_;
  std::string* scratch_;
  int rollouts_ = 0;
};

// ---- whole frames -----------------------------------------------------

// Buffers reused by every row of one Diff.
struct RowBuffers {
  explicit RowBuffers(int columns)
      : dirty(static_cast<std::size_t>(columns)),
        erase_dirty(static_cast<std::size_t>(columns)),
        hints(static_cast<std::size_t>(columns)) {}
  std::vector<std::uint8_t> dirty;
  std::vector<std::uint8_t> erase_dirty;
  std::vector<std::uint16_t> hints;
  std::string best;
  std::string trial;
  std::string rollout;
};

struct LineErase {
  int column;
  std::uint16_t attr;
};

// Where an EL in this background would save the most cells from being
// painted: at the start of a run of dirty cells. None if it saves nothing.
std::optional<LineErase> BestLineErase(const Look* target,
                                       const std::uint8_t* dirty,
                                       std::uint16_t attr, int columns) {
  const Look erased{' ', attr};
  int dirty_now = 0;
  int dirty_after = 0;
  int best_saving = 0;
  std::optional<LineErase> best;
  for (int column = columns - 1; column >= 0; --column) {
    dirty_now += dirty[column];
    dirty_after += Same(erased, target[column]) ? 0 : 1;
    const bool run_start = dirty[column] && (column == 0 || !dirty[column - 1]);
    if (run_start && dirty_now > dirty_after &&
        dirty_now - dirty_after >= best_saving) {
      best_saving = dirty_now - dirty_after;
      best = LineErase{column, attr};
    }
  }
  return best;
}

// A way to paint the frame: the bytes so far, the terminal's state after
// them and what it shows then.
struct Plan {
  std::string bytes;
  TermState end;
  std::vector<Look> shown;
  std::vector<std::uint8_t> open_rows;  // rows that may still differ
};

// Paints the rows where target and plan.shown differ; with a layer, only
// the cells of that attribute.
void PaintCells(const Frame& frame, const std::vector<Look>& target,
                std::uint16_t layer, Plan& plan, RowBuffers& buffers) {
  const int columns = frame.columns;
  for (int row = 0; row < frame.rows; ++row) {
    if (!plan.open_rows[static_cast<std::size_t>(row)]) continue;
    const std::size_t offset =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
    const Look* row_target = target.data() + offset;
    Look* row_shown = plan.shown.data() + offset;
    bool any = false;
    bool open = false;
    int colour_changes = 0;
    std::uint16_t colour = kNoHint;
    for (int column = 0; column < columns; ++column) {
      const Look look = row_target[column];
      const bool differs = !Same(row_shown[column], look);
      const bool paint = differs && (layer == kNoHint || look.attr == layer);
      buffers.dirty[static_cast<std::size_t>(column)] = paint;
      open = open || differs;
      any = any || paint;
      if (paint && look.attr != colour) {
        ++colour_changes;
        colour = look.attr;
      }
    }
    plan.open_rows[static_cast<std::size_t>(row)] = open;
    if (!any) continue;
    // Trying choices out pays in a row of a few colours; in a row of many
    // it would make painting quadratic.
    std::string* rollout =
        colour_changes <= kRolloutColours ? &buffers.rollout : nullptr;
    std::uint16_t hint = kNoHint;
    for (int column = columns - 1; column >= 0; --column) {
      if (!IsBlank(row_target[column])) hint = row_target[column].attr;
      buffers.hints[static_cast<std::size_t>(column)] = hint;
    }

    const RowJob job{
        row,     row_target,     buffers.dirty.data(), buffers.hints.data(),
        columns, kDefaultColours};
    buffers.best.clear();
    Painter plain(frame, plan.end, buffers.best, rollout);
    plain.PaintRow(job);
    TermState best_state = plain.state();
    int best_erase_column = columns;

    // An EL in the background the row ends in, or in the one where it
    // starts to differ. It wipes every cell after it, whatever the layer.
    const int first_dirty = static_cast<int>(
        std::find(buffers.dirty.begin(), buffers.dirty.end(), 1) -
        buffers.dirty.begin());
    std::array<std::uint16_t, 2> erase_attrs{kNoHint, kNoHint};
    if (IsBlank(row_target[columns - 1])) {
      erase_attrs[0] = row_target[columns - 1].attr;
    }
    if (IsBlank(row_target[first_dirty]) &&
        (erase_attrs[0] == kNoHint ||
         Background(erase_attrs[0]) !=
             Background(row_target[first_dirty].attr))) {
      erase_attrs[1] = row_target[first_dirty].attr;
    }
    for (const std::uint16_t attr : erase_attrs) {
      if (attr == kNoHint || !plain.CanErase(attr)) continue;
      const std::optional<LineErase> erase =
          BestLineErase(row_target, buffers.dirty.data(), attr, columns);
      if (!erase) continue;
      const Look erased{' ', attr};
      for (int column = 0; column < columns; ++column) {
        const auto index = static_cast<std::size_t>(column);
        buffers.erase_dirty[index] = column < erase->column
                                         ? buffers.dirty[index]
                                         : !Same(erased, row_target[column]);
      }
      RowJob erase_job = job;
      erase_job.dirty = buffers.erase_dirty.data();
      erase_job.erase_column = erase->column;
      erase_job.erase_attr = attr;
      buffers.trial.clear();
      Painter trial(frame, plan.end, buffers.trial, rollout);
      trial.PaintRow(erase_job);
      if (buffers.trial.size() < buffers.best.size()) {
        std::swap(buffers.trial, buffers.best);
        best_state = trial.state();
        best_erase_column = erase->column;
      }
    }
    plan.bytes += buffers.best;
    plan.end = best_state;
    // Every cell painted is as wanted now, and all after an EL.
    for (int column = 0; column < columns; ++column) {
      if (column >= best_erase_column ||
          buffers.dirty[static_cast<std::size_t>(column)]) {
        row_shown[column] = row_target[column];
      }
    }
  }
}

constexpr std::size_t kMaxLayers = 6;

// The attributes of the cells that differ, in the order they are painted
// when one is painted at a time: the pen's own first, then as they first
// appear. Empty if there are too many for that to pay.
std::vector<std::uint16_t> Layers(const std::vector<Look>& target,
                                  const Plan& plan) {
  std::vector<std::uint16_t> layers;
  const std::size_t columns = target.size() / plan.open_rows.size();
  for (std::size_t row = 0; row < plan.open_rows.size(); ++row) {
    if (!plan.open_rows[row]) continue;
    for (std::size_t i = row * columns; i < (row + 1) * columns; ++i) {
      if (Same(plan.shown[i], target[i]) ||
          std::find(layers.begin(), layers.end(), target[i].attr) !=
              layers.end()) {
        continue;
      }
      if (layers.size() == kMaxLayers) return {};
      layers.push_back(target[i].attr);
    }
  }
  if (plan.end.pen != kUnknownPen) {
    const auto own =
        std::find(layers.begin(), layers.end(), ShownAttr(plan.end.pen));
    if (own != layers.end()) std::rotate(layers.begin(), own, own + 1);
  }
  return layers;
}

// Starts a plan with an erase of the whole screen in one background.
Plan ErasedScreen(const Frame& frame, const std::vector<Look>& target,
                  int background, const TermState& start) {
  // The pen for the erase: the attribute most cells of that background
  // have, so the glyphs drawn next in it need no SGR.
  std::array<int, 0x101> counts{};
  for (const Look look : target) {
    if (Background(look.attr) == background) ++counts[look.attr];
  }
  const auto most = std::max_element(counts.begin(), counts.end());
  auto attr = static_cast<std::uint16_t>(most - counts.begin());
  if (*most == 0) {
    attr = background == kDefaultColour
               ? kDefaultColours
               : static_cast<std::uint16_t>(background << 4);
  }
  Plan plan;
  Painter painter(frame, start, plan.bytes);
  painter.EraseScreen(attr);
  plan.end = painter.state();
  plan.shown.assign(target.size(), Look{' ', attr});
  plan.open_rows.assign(static_cast<std::size_t>(frame.rows), 1);
  return plan;
}

// The two backgrounds most blanks have, best first (-1: none; the second
// only if it has a third as many blanks as the first, else painting over
// it cannot win); only the default one when erases cannot colour.
std::array<int, 2> EraseBackgrounds(const std::vector<Look>& target,
                                    const OutputOptions& options) {
  if (!options.background_erase) return {kDefaultColour, -1};
  std::array<int, kDefaultColour + 1> counts{};
  for (const Look look : target) {
    if (IsBlank(look)) {
      ++counts[static_cast<std::size_t>(Background(look.attr))];
    }
  }
  std::array<int, 2> best{-1, -1};
  for (int background = 0; background <= kDefaultColour; ++background) {
    const int count = counts[static_cast<std::size_t>(background)];
    if (best[0] < 0 || count > counts[static_cast<std::size_t>(best[0])]) {
      best[1] = best[0];
      best[0] = background;
    } else if (best[1] < 0 ||
               count > counts[static_cast<std::size_t>(best[1])]) {
      best[1] = background;
    }
  }
  if (best[1] >= 0 && counts[static_cast<std::size_t>(best[1])] * 3 <
                          counts[static_cast<std::size_t>(best[0])]) {
    best[1] = -1;
  }
  return best;
}

}  // namespace

std::string Diff(const Screen& shown, const Screen& next,
                 const OutputOptions& options, std::uint16_t& pen) {
  const int rows = next.cells.rows();
  const int columns = next.cells.columns();
  const bool known = shown.cells.rows() > 0 && shown.cells.rows() == rows &&
                     shown.cells.columns() == columns;
  const Frame frame{options, Glyphs(options.utf8), rows, columns};
  const std::size_t size =
      static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);

  const auto row_of = [columns](std::vector<Look>& looks, int row) {
    return looks.data() +
           static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
  };

  TermState start;
  start.pen = pen;
  const Cursor& was = shown.cursor;
  if (known && was.visible && was.row >= 0 && was.row < rows &&
      was.column >= 0 && was.column < columns) {
    start.row = was.row;
    start.column = was.column;
  }

  // Ways to begin: from what is shown, or (when little of it stays, or
  // nothing is known) from a screen erased in a common background. A row
  // equal in shown and next is never read by the first, so its looks are
  // only made for the second.
  std::vector<Look> target(size);
  std::vector<Plan> beginnings;
  if (size > 0) {
    std::vector<std::uint8_t> changed(static_cast<std::size_t>(rows), 1);
    for (int row = 0; row < rows; ++row) {
      if (known) {
        changed[static_cast<std::size_t>(row)] = !SameCells(
            &shown.cells.at(row, 0), &next.cells.at(row, 0), columns);
      }
      if (changed[static_cast<std::size_t>(row)]) {
        LooksOfRow(next.cells, row, frame.glyphs, options, row_of(target, row));
      }
    }
    std::size_t differing = 0;
    if (known) {
      Plan plain{{},
                 start,
                 std::vector<Look>(size),
                 std::vector<std::uint8_t>(static_cast<std::size_t>(rows))};
      for (int row = 0; row < rows; ++row) {
        if (!changed[static_cast<std::size_t>(row)]) continue;
        Look* looks = row_of(plain.shown, row);
        const Look* wanted = row_of(target, row);
        LooksOfRow(shown.cells, row, frame.glyphs, options, looks);
        for (int column = 0; column < columns; ++column) {
          if (!Same(looks[column], wanted[column])) {
            ++differing;
            plain.open_rows[static_cast<std::size_t>(row)] = 1;
          }
        }
      }
      beginnings.push_back(std::move(plain));
    }
    if (!known || differing * 4 >= size) {
      for (int row = 0; row < rows; ++row) {
        if (!changed[static_cast<std::size_t>(row)]) {
          LooksOfRow(next.cells, row, frame.glyphs, options,
                     row_of(target, row));
        }
      }
      const std::array<int, 2> backgrounds = EraseBackgrounds(target, options);
      for (std::size_t i = 0; i < (known ? 1 : backgrounds.size()); ++i) {
        if (backgrounds[i] >= 0) {
          beginnings.push_back(
              ErasedScreen(frame, target, backgrounds[i], start));
        }
      }
    }
  }

  // The cursor goes where it is shown; a frame never ends in the
  // pending-wrap state.
  const int cursor_row = std::clamp(next.cursor.row, 0, std::max(rows - 1, 0));
  const int cursor_column =
      std::clamp(next.cursor.column, 0, std::max(columns - 1, 0));
  const auto cost = [&](const Plan& plan) {
    const bool move = next.cursor.visible || plan.end.pending_wrap;
    return plan.bytes.size() +
           (move ? ChooseMove(plan.end, cursor_row, cursor_column).size : 0);
  };

  // Each painted row by row, and one attribute at a time; the shortest
  // wins.
  RowBuffers buffers(columns);
  Plan best{{}, start, {}, {}};
  bool have = false;
  for (Plan& beginning : beginnings) {
    const std::vector<std::uint16_t> layers = Layers(target, beginning);
    for (const bool layered : {false, true}) {
      if (layered && layers.size() < 2) continue;
      Plan plan = layers.size() < 2 ? std::move(beginning) : beginning;
      if (layered) {
        for (const std::uint16_t layer : layers) {
          PaintCells(frame, target, layer, plan, buffers);
        }
      } else {
        PaintCells(frame, target, kNoHint, plan, buffers);
      }
      if (!have || cost(plan) < cost(best)) {
        best = std::move(plan);
        have = true;
      }
    }
  }

  std::string out;
  const bool was_visible = known && was.visible;
  if (!next.cursor.visible && (was_visible || !known)) out += "\x1b[?25l";
  out += best.bytes;
  Painter finish(frame, best.end, out);
  if (next.cursor.visible || best.end.pending_wrap) {
    finish.PlaceCursor(cursor_row, cursor_column);
  }
  if (next.cursor.visible && !was_visible) out += "\x1b[?25h";
  if (!known || was.shape != next.cursor.shape) {
    out += CursorShapeBytes(next.cursor.shape, options.linux_console);
  }
  pen = finish.state().pen;
  return out;
}

}  // namespace terminal
