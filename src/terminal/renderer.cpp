// Frames in few bytes: this editor is used over slow links.
//
// The screen shown last is known cell by cell, so only cells that look
// different are sent, by the row painter. The frame is painted in two
// orders, row by row and one attribute at a time (every label, then every
// value: fewer SGRs for a few more moves), and the shorter, cursor
// placement included, is sent. When nothing is known the frame begins with
// an erase of the whole screen in the background most blanks have.
//
// Decisions:
// - A blank (space, or 0x00 which is drawn as one) shows only its
//   background. Blanks of the same background are equal whatever their
//   foreground; an erased cell has the pen's foreground, which is never
//   drawn. So the terminal looks exactly like `next`, not byte for byte.
// - The Linux console shows a bright background as the dark one (SGR
//   100-107 act as 40-47 there), so on it the bright bit is dropped before
//   comparing and never sent.
// - Without colour, only the plain pen erases: terminals differ on whether
//   an erase takes reverse video, bold or underline.
// - Autowrap is never relied on: a glyph in the terminal's last column
//   leaves the cursor in the pending-wrap state, after which only an
//   absolute move is sent, and a frame that ends in that state ends with
//   one. Where the terminal wraps at once instead, the bottom-right cell
//   would scroll the screen: it is only erased, and a glyph meant for it
//   is left out.
// - A cell that already shows what it should is never written again, where
//   what the terminal shows is known: a screen reader speaks what is
//   written. Only a frame that begins with an erase of the whole screen,
//   where every cell is new, writes over cells already right when that is
//   cheaper than a move. An erase may still pass over blanks that stay.
// - The terminal beyond the cells is blank in its own colours: an erase
//   that reaches it (ED, or EL in a terminal wider than the cells) is sent
//   only in those colours.
#include "terminal/renderer.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "terminal/row_painter.h"

namespace terminal {
namespace {

constexpr std::uint16_t kNoLayer = kUnknownPen;

// Every cell of the grid as the terminal shows it.
std::vector<Look> Looks(const CellGrid& grid, const OutputOptions& options) {
  // The Linux console has no bright backgrounds.
  const std::uint16_t mask = options.linux_console ? 0x7F : 0xFF;
  std::vector<Look> looks;
  looks.reserve(static_cast<std::size_t>(grid.rows()) *
                static_cast<std::size_t>(grid.columns()));
  for (int row = 0; row < grid.rows(); ++row) {
    for (int column = 0; column < grid.columns(); ++column) {
      const Cell cell = grid.at(row, column);
      Look look{options.charset.Look(cell.glyph), kDefaultColours};
      if (!options.colour) {
        look.attr = MonochromeLook(cell.attr);
        // Bold does not show on a blank.
        if (IsBlank(look) && (look.attr & ~kBold) == 0) {
          look.attr = kDefaultColours;
        }
      } else if (cell.attr <= 0xFF) {
        look.attr = static_cast<std::uint16_t>(cell.attr & mask);
      }
      looks.push_back(look);
    }
  }
  return looks;
}

// A way to paint the frame: the bytes so far, the terminal's state after
// them and what it shows then.
struct Plan {
  std::string bytes;
  TermState end;
  std::vector<Look> shown;
  std::vector<std::uint8_t> open_rows;  // rows that may still differ
};

bool Known(const Screen& shown, const Screen& next) {
  return shown.cells.rows() > 0 && shown.cells.rows() == next.cells.rows() &&
         shown.cells.columns() == next.cells.columns() &&
         shown.TerminalRows() == next.TerminalRows() &&
         shown.TerminalColumns() == next.TerminalColumns();
}

TermState StartState(const Screen& shown, bool known, std::uint16_t pen) {
  TermState start;
  start.pen = pen;
  const Cursor& was = shown.cursor;
  if (known && was.visible && was.row >= 0 && was.row < shown.TerminalRows() &&
      was.column >= 0 && was.column < shown.TerminalColumns()) {
    start.row = was.row;
    start.column = was.column;
  }
  return start;
}

// Begins with what the terminal shows.
Plan OverShown(const Screen& shown, const std::vector<Look>& target,
               const Frame& frame, const TermState& start) {
  Plan plan{{},
            start,
            Looks(shown.cells, frame.options),
            std::vector<std::uint8_t>(static_cast<std::size_t>(frame.rows))};
  const auto columns = static_cast<std::size_t>(frame.columns);
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (!Same(plan.shown[i], target[i])) plan.open_rows[i / columns] = 1;
  }
  return plan;
}

// Begins with the whole screen erased in the background most blanks have,
// among those an erase of the whole terminal may leave.
Plan OverErased(const std::vector<Look>& target, const Frame& frame,
                const TermState& start) {
  const bool beyond = frame.terminal_rows > frame.rows ||
                      frame.terminal_columns > frame.columns;
  std::array<int, kDefaultColour + 1> counts{};
  for (const Look look : target) {
    if (IsBlank(look) && (Background(look.attr) == kDefaultColour ||
                          (!beyond && CanErase(frame, look.attr, false)))) {
      ++counts[static_cast<std::size_t>(Background(look.attr))];
    }
  }
  int background = kDefaultColour;
  for (int each = 0; each < kDefaultColour; ++each) {
    if (counts[static_cast<std::size_t>(each)] >
        counts[static_cast<std::size_t>(background)]) {
      background = each;
    }
  }
  const std::uint16_t attr = background == kDefaultColour
                                 ? kDefaultColours
                                 : static_cast<std::uint16_t>(background << 4);
  Plan plan;
  Painter painter(frame, start, plan.bytes);
  painter.EraseScreen(attr);
  plan.end = painter.state();
  plan.shown.assign(target.size(), Look{' ', attr});
  plan.open_rows.assign(static_cast<std::size_t>(frame.rows), 1);
  return plan;
}

// Paints the rows where target and plan.shown differ; with a layer, only
// the cells of that attribute.
void PaintCells(const Frame& frame, const std::vector<Look>& target,
                std::uint16_t layer, Plan& plan,
                std::vector<std::uint8_t>& dirty) {
  const auto columns = static_cast<std::size_t>(frame.columns);
  for (int row = 0; row < frame.rows; ++row) {
    const auto row_index = static_cast<std::size_t>(row);
    if (!plan.open_rows[row_index]) continue;
    const Look* row_target = target.data() + row_index * columns;
    Look* row_shown = plan.shown.data() + row_index * columns;
    bool open = false;
    bool any = false;
    for (std::size_t column = 0; column < columns; ++column) {
      const bool differs = !Same(row_shown[column], row_target[column]);
      dirty[column] =
          differs && (layer == kNoLayer || row_target[column].attr == layer) &&
          MayPaint(frame, row, static_cast<int>(column), row_target[column]);
      open = open || differs;
      any = any || dirty[column];
    }
    plan.open_rows[row_index] = open;
    if (!any) continue;
    Painter painter(frame, plan.end, plan.bytes);
    const int erased_from = painter.PaintRow({row, row_target, dirty.data()});
    plan.end = painter.state();
    for (std::size_t column = 0; column < columns; ++column) {
      if (dirty[column] || static_cast<int>(column) >= erased_from) {
        row_shown[column] = row_target[column];
      }
    }
  }
}

// Painting one attribute at a time pays for a few attributes only.
constexpr std::size_t kMaxLayers = 6;

// The attributes of the cells that differ, in the order they are painted
// when one is painted at a time: the pen's own first, then as they first
// appear. Empty if there are too many for that to pay.
std::vector<std::uint16_t> Layers(const std::vector<Look>& target,
                                  const Plan& plan) {
  std::vector<std::uint16_t> layers;
  const std::size_t columns = target.size() / plan.open_rows.size();
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (!plan.open_rows[i / columns] || Same(plan.shown[i], target[i]) ||
        std::find(layers.begin(), layers.end(), target[i].attr) !=
            layers.end()) {
      continue;
    }
    if (layers.size() == kMaxLayers) return {};
    layers.push_back(target[i].attr);
  }
  if (plan.end.pen != kUnknownPen) {
    const auto own = std::find(layers.begin(), layers.end(), plan.end.pen);
    if (own != layers.end()) std::rotate(layers.begin(), own, own + 1);
  }
  return layers;
}

// Row by row, or one attribute at a time: the cheaper with the cursor
// placed after it.
Plan CheaperPainting(const Frame& frame, const std::vector<Look>& target,
                     Plan beginning, const Cursor& cursor) {
  const auto cost = [&](const Plan& plan) {
    const bool move = cursor.visible || plan.end.pending_wrap;
    return plan.bytes.size() +
           (move ? ChooseMove(plan.end, cursor.row, cursor.column).size : 0);
  };
  std::vector<std::uint8_t> dirty(static_cast<std::size_t>(frame.columns));
  const std::vector<std::uint16_t> layers = Layers(target, beginning);
  if (layers.size() < 2) {
    PaintCells(frame, target, kNoLayer, beginning, dirty);
    return beginning;
  }
  Plan layered = beginning;
  for (const std::uint16_t layer : layers) {
    PaintCells(frame, target, layer, layered, dirty);
  }
  PaintCells(frame, target, kNoLayer, beginning, dirty);
  return cost(layered) < cost(beginning) ? std::move(layered)
                                         : std::move(beginning);
}

// The painted cells between the cursor's visibility and its placement and
// shape. A frame never ends in the pending-wrap state.
std::string Finish(const Frame& frame, const Plan& plan, bool known,
                   const Cursor& was, const Cursor& cursor,
                   std::uint16_t& pen) {
  std::string out;
  const bool was_visible = known && was.visible;
  if (!cursor.visible && (was_visible || !known)) out += "\x1b[?25l";
  out += plan.bytes;
  Painter finish(frame, plan.end, out);
  if (cursor.visible || plan.end.pending_wrap) {
    finish.PlaceCursor(cursor.row, cursor.column);
  }
  if (cursor.visible && !was_visible) out += "\x1b[?25h";
  if (!known || was.shape != cursor.shape) {
    out += CursorShapeBytes(cursor.shape, frame.options.linux_console);
  }
  pen = finish.state().pen;
  return out;
}

}  // namespace

std::string Diff(const Screen& shown, const Screen& next,
                 const OutputOptions& options, std::uint16_t& pen) {
  const bool known = Known(shown, next);
  const Frame frame{options,
                    next.cells.rows(),
                    next.cells.columns(),
                    next.TerminalRows(),
                    next.TerminalColumns(),
                    /*rewrite=*/!known};
  const TermState start = StartState(shown, known, pen);
  Cursor cursor = next.cursor;
  cursor.row = std::clamp(cursor.row, 0, std::max(frame.terminal_rows - 1, 0));
  cursor.column =
      std::clamp(cursor.column, 0, std::max(frame.terminal_columns - 1, 0));
  // Only the cursor moves (as when the start-up probe ends): the cells'
  // looks need not be worked out to know that nothing is to be painted.
  if (known && shown.cells == next.cells) {
    return Finish(frame, Plan{{}, start, {}, {}}, known, shown.cursor, cursor,
                  pen);
  }
  const std::vector<Look> target = Looks(next.cells, options);
  const bool any_cell = frame.terminal_rows > 0 && frame.terminal_columns > 0;
  Plan plan = known      ? OverShown(shown, target, frame, start)
              : any_cell ? OverErased(target, frame, start)
                         : Plan{{}, start, {}, {}};
  if (!target.empty()) {
    plan = CheaperPainting(frame, target, std::move(plan), cursor);
  }
  return Finish(frame, plan, known, shown.cursor, cursor, pen);
}

}  // namespace terminal
