#include "terminal/renderer.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "layout_screen.h"
#include "terminal/cell_grid.h"
#include "vt_model.h"

namespace terminal {
namespace {

using vt::Escaped;
using vt::Shows;
using vt::VtModel;

// ---- the grid ---------------------------------------------------------

TEST(CellGrid, PutAndFillClipAtTheEdges) {
  // The dots mark cells that nothing has drawn on. "abc" from column 3 of 5 keeps only "ab", and
  // "xyz" from column -1 loses its x, so y lands in column 0.
  CellGrid grid(2, 5, Cell{'.', 0x70});
  grid.Put(0, 3, "abc", 0x71);
  grid.Put(1, -1, "xyz", 0x17);
  grid.Fill(1, 3, 10, Cell{'#', 0x1F});
  EXPECT_EQ(grid.RowText(0), "...ab");
  EXPECT_EQ(grid.at(0, 4), (Cell{'b', 0x71}));
  EXPECT_EQ(grid.at(0, 2), (Cell{'.', 0x70}));
  EXPECT_EQ(grid.RowText(1), "yz.##");
  EXPECT_EQ(grid.at(1, 0), (Cell{'y', 0x17}));
  EXPECT_EQ(grid.at(1, 4), (Cell{'#', 0x1F}));
  grid.Put(5, 0, "off the grid", 0x70);  // no row 5: nothing happens
  // The length counts from the start as given, not from the edge: 4 cells from column -3 cover -3
  // to 0, so only column 0 changes.
  grid.Fill(0, -3, 4, Cell{'+', 0x70});
  EXPECT_EQ(grid.RowText(0), "+..ab");
}

TEST(CellGrid, PrintsEveryRowWithUnprintablesAsDots) {
  CellGrid grid(2, 4);
  // The explicit length is needed because the text holds a NUL, at which a plain literal would
  // end.
  grid.Put(0, 0, std::string_view("a\x1b\x00\xdb", 4), 0x1F);
  grid.Put(1, 1, "ok", 0x70);
  EXPECT_EQ(grid.RowText(0), "a...");
  std::ostringstream printed;
  printed << grid;
  // After each row come its attribute runs, in hex and with their lengths; 100 is the attribute of
  // cells that nothing was drawn on.
  EXPECT_EQ(printed.str(), "2x4\n|a...| 1f*4\n| ok | 100*1 70*2 100*1\n");
}

// ---- the test terminal ------------------------------------------------

TEST(VtModel, AppliesWhatTheRendererSends) {
  VtModel model(3, 6, OutputOptions{});
  // The empty first parameter means 0, a reset, before blue on white is set. Positions on the wire
  // count from 1, so 2;3 is row 1, column 2. The three UTF-8 bytes of the arrow come back as the
  // one code page 437 byte 0x1B.
  model.Apply("\x1b[;34;47m\x1b[2J\x1b[2;3HA\xe2\x86\x90");  // A then ←
  EXPECT_FALSE(model.failed());
  EXPECT_EQ(model.at(1, 2).glyph, 'A');
  EXPECT_EQ(model.at(1, 3).glyph, 0x1B);
  EXPECT_EQ(model.at(1, 2).foreground, 4);  // PC blue is ANSI 4
  EXPECT_EQ(model.at(0, 0).background, 7);  // erased in the background
  // An attribute holds the background in its high hex digit and the foreground in its low one, in
  // PC order, where blue is 1: white behind blue is 0x71.
  EXPECT_EQ(model.Pen(), std::optional<std::uint16_t>(0x71));
  // Z goes to column 0 in reverse video and leaves the cursor in column 1; 4 right is column 5,
  // where one cell is erased; 2 left is column 3, from where the row is erased in red. Columns 3
  // to 5 end red, and the A in column 2 stays.
  model.Apply("\x1b[7m\x1b[GZ\x1b[27m\x1b[4C\x1b[X\x1b[2D\x1b[41m\x1b[K");
  EXPECT_FALSE(model.failed());
  EXPECT_EQ(model.at(1, 0).background, 4);  // reverse: the fg as bg
  EXPECT_EQ(model.at(1, 5).background, 1);  // ECH then EL in red
  EXPECT_EQ(model.at(1, 2).glyph, 'A');
  EXPECT_EQ(model.at(1, 3).background, 1);
  model.Apply("\x1b[3;6Hz\x1b[H\x1b[?25l\x1b[3 q");  // bottom-right, then CUP
  EXPECT_FALSE(model.failed());
  EXPECT_EQ(model.at(2, 5).glyph, 'z');
  EXPECT_FALSE(model.cursor_visible());
  EXPECT_EQ(model.shape(), CursorShape::Underline);
}

// The model is the judge of the rendering tests below, so it must itself object to bytes that a
// frame may not send. Its size of 3x3 lets a few bytes reach an edge: X in the third column is
// fine, the Y after it would wrap.
TEST(VtModel, FailsOnWhatNoFrameMayHold) {
  const struct {
    std::string_view bytes;
    bool linux_console;
  } cases[] = {
      {"\x07", false},            // BEL
      {"a\r", false},             // CR
      {"\n", false},              // LF: may scroll
      {"\x7f", false},            // DEL
      {"\x1b[5A", false},         // CUU: not ours
      {"\x1b[1m", false},         // bold for bright
      {"\x1b(B", false},          // not a CSI
      {"\x1b[?1049h", false},     // alternate screen
      {"\x9b", false},            // C1 CSI, not UTF-8
      {"\x1b[4;1H", false},       // below the screen
      {"\x1b[3GXY", false},       // wraps past the right edge
      {"\x1b[3;3Hz!", false},     // scrolls at the bottom right
      {"\x1b[3GX\x1b[C", false},  // relative move while pending
      {"\x1b[7m\x1b[X", false},   // erase under reverse video
      {"\x1b[?2c", false},        // Linux shape to xterm
      {"\x1b[3 q", true},         // DECSCUSR to the Linux console
      {"\x1b[", false},           // unfinished
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Escaped(c.bytes));
    OutputOptions options;
    options.linux_console = c.linux_console;
    VtModel model(3, 3, options);
    // The model reports through an ordinary gtest failure. The macro catches that failure and
    // requires the quoted words in it, so the objection counts as a pass here.
    EXPECT_NONFATAL_FAILURE(model.Apply(c.bytes), "terminal model");
    EXPECT_TRUE(model.failed());
  }
  // The cursor is placed, but no SGR was sent, so the x would be drawn in whatever colours were
  // left behind.
  VtModel scrambled(2, 2, OutputOptions{});
  scrambled.Scramble(1);
  EXPECT_NONFATAL_FAILURE(scrambled.Apply("\x1b[Hx"), "another program");
}

// ---- fixtures ---------------------------------------------------------

// The form's colours, as samples of the attributes a frame carries.
constexpr std::uint16_t kBackground = kLayoutBackground;
constexpr std::uint16_t kTitle = kLayoutBar;
constexpr std::uint16_t kField = kLayoutField;
constexpr std::uint16_t kSelection = kLayoutSelection;

using form_layout::Enter;
using form_layout::FormScreen;
using form_layout::FormState;
using form_layout::Loaded;
using form_layout::Type;

// Sends each frame to a model and checks that it shows it; returns the
// bytes of each frame. The first frame meets a scrambled terminal.
class Session {
 public:
  // Only UTF-8 and ASCII can be told from the options here. For any other set the caller must name
  // the model's charset with the second constructor, or the model would read the bytes as ASCII.
  Session(int rows, int columns, const OutputOptions& options,
          std::uint32_t seed = 7)
      : Session(rows, columns, options,
                options.charset.utf8() ? vt::ModelCharset::Utf8
                                       : vt::ModelCharset::Ascii,
                seed) {}
  Session(int rows, int columns, const OutputOptions& options,
          vt::ModelCharset charset, std::uint32_t seed = 7)
      : options_(options), model_(rows, columns, options, charset) {
    // The model starts with unknown contents while shown_ is empty and pen_ unknown, so a cell
    // that the first frame fails to draw shows up as a mismatch.
    model_.Scramble(seed);
  }

  std::string Show(const Screen& next) {
    const std::string bytes = Diff(shown_, next, options_, pen_);
    model_.Apply(bytes);
    EXPECT_TRUE(Shows(model_, next)) << Escaped(bytes);
    // Where the screen shown is known, no cell that shows what it should
    // is written again (a first frame may, over its own erase).
    const bool known = shown_.cells.rows() > 0 &&
                       shown_.cells.rows() == next.cells.rows() &&
                       shown_.cells.columns() == next.cells.columns() &&
                       shown_.TerminalRows() == next.TerminalRows() &&
                       shown_.TerminalColumns() == next.TerminalColumns();
    const int rewrites = model_.TakeRewrites();
    if (known) {
      EXPECT_EQ(rewrites, 0) << Escaped(bytes);
    }
    if (pen_ != kUnknownPen) {
      EXPECT_EQ(model_.Pen(), std::optional<std::uint16_t>(pen_))
          << Escaped(bytes);
    }
    shown_ = next;
    return bytes;
  }

  // Another program wrote: nothing is known any more.
  void Forget(std::uint32_t seed) {
    model_.Scramble(seed);
    // An empty screen has no cells to compare with, so the next frame has to be drawn whole.
    shown_ = Screen{};
    pen_ = kUnknownPen;
  }
  // The cells and cursor stay known, so the next frame may still send just the changes, but it
  // cannot build on the active colours and must begin its first SGR with a reset.
  void ForgetPen() {
    model_.ScramblePen();
    pen_ = kUnknownPen;
  }

 private:
  OutputOptions options_;
  VtModel model_;
  Screen shown_;
  std::uint16_t pen_ = kUnknownPen;
};

// ---- every frame reaches its screen -----------------------------------

// Attributes that make runs, defaults beside colours, bright backgrounds.
constexpr std::uint16_t kPalette[] = {0x70, 0x70, 0x71, 0x17, 0x1F,
                                      0x07, 0x9E, 0xF0, 0x4C, kDefaultColours};
// Blanks of several kinds, letters, the PC font's pictures, control bytes.
constexpr std::uint8_t kGlyphs[] = {' ', ' ',  ' ',  0x00, 0xFF, 'a',
                                    'Z', 0x1B, 0x07, 0x9B, 0xDB, 0x0A};

// Makes random screens that follow from the seed alone, so the seed in a failure's trace is enough
// to replay its frames in the same build. An added, removed or reordered draw changes all the
// screens after it.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  // Gives 0 to bound - 1. The bound must be positive, since 0 would divide by zero; grids passed
  // to RandomCursor or Edited therefore need at least one row and one column.
  int Below(int bound) {
    return static_cast<int>(random_() % static_cast<unsigned>(bound));
  }

  std::uint16_t PaletteAttr() {
    return kPalette[static_cast<std::size_t>(
        Below(static_cast<int>(std::size(kPalette))))];
  }

  // Three glyphs in four come from kGlyphs, where blanks and control bytes are frequent, and the
  // rest from the full byte range. With any_attr the attribute is drawn from 0 to 0x100 inclusive,
  // one value more than a byte holds.
  Cell RandomCell(bool any_attr) {
    const std::uint8_t glyph =
        Below(4) == 0 ? static_cast<std::uint8_t>(Below(256))
                      : kGlyphs[static_cast<std::size_t>(
                            Below(static_cast<int>(std::size(kGlyphs))))];
    const std::uint16_t attr =
        any_attr ? static_cast<std::uint16_t>(Below(0x101)) : PaletteAttr();
    return {glyph, attr};
  }

  // The cursor is hidden one time in four and otherwise lies on a cell of the grid. Braces
  // evaluate from left to right, so the order of the draws is fixed.
  Cursor RandomCursor(const CellGrid& grid) {
    return {Below(4) != 0, Below(grid.rows()), Below(grid.columns()),
            static_cast<CursorShape>(Below(3))};
  }

  // Runs of one cell, as drawing text and fills makes them.
  CellGrid RandomGrid(int rows, int columns, bool any_attr) {
    CellGrid grid(rows, columns);
    for (int row = 0; row < rows; ++row) {
      int column = 0;
      while (column < columns) {
        const int length = 1 + Below(12);
        const Cell cell = RandomCell(any_attr);
        for (int i = 0; i < length && column < columns; ++i, ++column) {
          // About a third of the cells break the run they stand in, so the renderer meets both
          // long runs and short interruptions. The inner loop advances column itself and stops at
          // the edge even when the run is longer.
          grid.at(row, column) = Below(3) == 0 ? RandomCell(false) : cell;
        }
      }
    }
    return grid;
  }

  // A few edits: cells, runs, whole rows, a blank tail.
  CellGrid Edited(CellGrid grid) {
    // The grid is a copy, so the screen being compared against stays as it was. Edits may overlap
    // or run past the right edge, where Fill and Put clip them.
    const int edits = 1 + Below(6);
    for (int edit = 0; edit < edits; ++edit) {
      const int row = Below(grid.rows());
      const int column = Below(grid.columns());
      switch (Below(4)) {
        case 0:
          grid.at(row, column) = RandomCell(false);
          break;
        case 1:
          grid.Fill(row, column, 1 + Below(20), RandomCell(false));
          break;
        case 2:
          grid.Fill(row, 0, grid.columns(), Cell{' ', PaletteAttr()});
          break;
        default:
          // Blanks the row from here on, then writes over the start of that tail, as when a field
          // is emptied and typed into.
          grid.Fill(row, column, grid.columns(), Cell{' ', kBackground});
          grid.Put(row, column, "typed", kField);
      }
    }
    return grid;
  }

  Screen Next(const Screen& shown, int rows, int columns) {
    Screen next;
    // Half the draws edit the shown screen, which exercises small differences; the rest replace it
    // by random runs, one blank colour or an edited form.
    switch (Below(6)) {
      case 0:
        next.cells = RandomGrid(rows, columns, /*any_attr=*/Below(2) == 0);
        break;
      case 1:
        next.cells = CellGrid(rows, columns, Cell{' ', PaletteAttr()});
        break;
      case 2: {
        const int focus = Below(12);
        next = FormScreen(Loaded(focus), rows, columns);
        next.cells = Edited(next.cells);
        break;
      }
      default:
        // Before the first frame and after a Forget there is nothing to edit, so a fresh grid
        // stands in.
        next.cells = shown.cells.rows() > 0 ? Edited(shown.cells)
                                            : RandomGrid(rows, columns, false);
    }
    // This also replaces the cursor that FormScreen set, which on a grid smaller than the form
    // could lie outside it. Keeping the shown cursor now and then covers frames in which only
    // cells change.
    next.cursor = Below(3) == 0 ? shown.cursor : RandomCursor(next.cells);
    return next;
  }

 private:
  std::mt19937 random_;
};

// The character sets a terminal may have, as the renderer and as the
// terminal model know them.
struct CharsetCase {
  std::string_view name;
  Charset charset;
  vt::ModelCharset model;
};

std::vector<CharsetCase> CharsetCases() {
  std::vector<CharsetCase> cases = {
      {"UTF-8", Charset::Utf8(), vt::ModelCharset::Utf8},
      {"ASCII", Charset::Ascii(), vt::ModelCharset::Ascii},
      {"CP437", Charset::Cp437(), vt::ModelCharset::Cp437},
  };
  const std::optional<Charset> latin1 = CharsetFromIconv("ISO-8859-1");
  EXPECT_TRUE(latin1.has_value()) << "iconv has no ISO-8859-1";
  // If iconv lacks the set, the expectation has already failed the test, but the other three still
  // run.
  if (latin1)
    cases.push_back({"ISO-8859-1", *latin1, vt::ModelCharset::Latin1});
  return cases;
}

TEST(RenderProperty, EveryFrameLeavesTheTerminalShowingIt) {
  const struct {
    int rows;
    int columns;
    int terminal_rows;  // the cells' own when 0
    int terminal_columns;
  } sizes[] = {{25, 80, 0, 0},  {30, 100, 0, 0},  {10, 40, 0, 0},
               {1, 1, 0, 0},    {3, 1, 0, 0},     {1, 7, 0, 0},
               {50, 132, 0, 0}, {25, 80, 30, 81}, {7, 20, 7, 33},
               {4, 9, 12, 9}};
  const std::vector<CharsetCase> charsets = CharsetCases();
  std::uint32_t seed = 1;
  for (const auto& size : sizes) {
    const int terminal_rows = std::max(size.rows, size.terminal_rows);
    const int terminal_columns = std::max(size.columns, size.terminal_columns);
    for (int variant = 0; variant < 16; ++variant) {
      const CharsetCase& charset =
          charsets[static_cast<std::size_t>(variant) % charsets.size()];
      OutputOptions options;
      options.charset = charset.charset;
      options.linux_console = (variant & 4) != 0;
      options.background_erase = (variant & 8) == 0;
      options.immediate_wrap = (variant & 2) != 0;
      // Both ways with every other option, without every combination.
      options.colour = std::popcount(static_cast<unsigned>(variant)) % 2 == 0;
      SCOPED_TRACE(testing::Message()
                   << size.rows << "x" << size.columns << " on "
                   << terminal_rows << "x" << terminal_columns << " "
                   << charset.name << " linux " << options.linux_console
                   << " bce " << options.background_erase << " colour "
                   << options.colour << " immediate wrap "
                   << options.immediate_wrap << " seed " << seed);
      Generator generator(seed);
      Session session(terminal_rows, terminal_columns, options, charset.model,
                      seed);
      Screen shown;
      for (int frame = 0; frame < 30; ++frame) {
        SCOPED_TRACE(frame);
        if (frame > 0 && generator.Below(10) == 0) {
          session.Forget(seed + static_cast<std::uint32_t>(frame));
          shown = Screen{};
        } else if (generator.Below(10) == 0) {
          session.ForgetPen();
        }
        Screen next = generator.Next(shown, size.rows, size.columns);
        next.rows = size.terminal_rows;
        next.columns = size.terminal_columns;
        session.Show(next);
        shown = next;
        if (HasFailure()) return;
      }
      ++seed;
    }
  }
}

TEST(RenderProperty, TheFormOnATerminalOfAnotherSize) {
  const struct {
    int rows;
    int columns;
  } sizes[] = {{25, 80}, {30, 100}, {10, 40}, {60, 200}};
  for (const auto& size : sizes) {
    for (const bool linux_console : {false, true}) {
      SCOPED_TRACE(testing::Message() << size.rows << "x" << size.columns
                                      << " linux " << linux_console);
      OutputOptions options;
      options.linux_console = linux_console;
      Session session(size.rows, size.columns, options);
      for (int focus = 0; focus < 12; ++focus) {
        Screen next = FormScreen(Loaded(focus), size.rows, size.columns);
        // FormScreen puts the cursor in the focused field even where the terminal is too small to
        // show it. On 10 rows, a cursor below row 9 is moved up to row 9.
        next.cursor.row = std::min(next.cursor.row, size.rows - 1);
        next.cursor.column = std::min(next.cursor.column, size.columns - 1);
        session.Show(next);
      }
    }
  }
}

TEST(Render, ControlBytesInCellsNeverReachTheWire) {
  for (const CharsetCase& charset : CharsetCases()) {
    SCOPED_TRACE(charset.name);
    OutputOptions options;
    options.charset = charset.charset;
    Screen next{CellGrid(3, 10), {false, 0, 0, CursorShape::Default}};
    constexpr std::uint8_t kDangerous[] = {0x1B, 0x07, 0x9B};
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 10; ++column) {
        // Shifting by row puts each of the three bytes in every row and every column, so each is
        // drawn at the row's edges as well as inside it.
        next.cells.at(row, column) = {kDangerous[(row + column) % 3],
                                      static_cast<std::uint16_t>(0x70 + row)};
      }
    }
    Session session(3, 10, options, charset.model);
    const std::string bytes = session.Show(next);
    EXPECT_EQ(bytes.find('\x07'), std::string::npos) << Escaped(bytes);
    // A code page 437 terminal shows 0x9B as its glyph, no other as CSI.
    if (charset.model != vt::ModelCharset::Cp437) {
      // A search for single bytes works in UTF-8 too because the glyphs of these three bytes, ←, •
      // and ¢, have no 0x9B in their encodings. Another byte in kDangerous could have one.
      EXPECT_EQ(bytes.find('\x9b'), std::string::npos) << Escaped(bytes);
    }
    // Every ESC begins a sequence the model knows: Show checked it.
  }
}

// Where the terminal may have moved its cursor (st takes the start-up
// query's CSI ? u as "restore the cursor"), the caller marks the shown
// cursor's row -1: the next frame places the cursor absolutely before it
// draws relative to it, even when nothing else changed.
TEST(Render, AnUnknownCursorIsPlacedAbsolutely) {
  CellGrid cells(25, 80, Cell{' ', 0x17});
  cells.Put(1, 37, "John", 0x17);
  Screen shown{cells, {true, 1, 41, CursorShape::Underline}};
  Screen next = shown;
  // The pen already matches the cells, so no SGR mixes with the cursor moves under test.
  std::uint16_t pen = 0x17;
  EXPECT_EQ(Diff(shown, next, {}, pen), "");
  shown.cursor.row = -1;
  // Row 1, column 41 counted from 0 is 2;42 on the wire.
  EXPECT_EQ(Diff(shown, next, {}, pen), "\x1b[2;42H");
  next.cells.Put(1, 41, "x", 0x17);
  // Drawing the x in column 41 leaves the cursor in column 42 anyway. The check below is on the
  // start of the frame, where the absolute move has to come before the glyph.
  next.cursor.column = 42;
  const std::string bytes = Diff(shown, next, {}, pen);
  EXPECT_TRUE(bytes.starts_with("\x1b[2;42H")) << Escaped(bytes);
}

// ---- without colour ---------------------------------------------------

// The pointer cell's attribute over another, as the form draws it.
std::uint16_t Pointer(std::uint16_t attr) {
  // Drops the bright bit of both halves and inverts the three colour bits of each: 0x70 gives
  // 0x07, 0x17 gives 0x60. 0x1F gives 0x60 as well, since its bright bit is gone before the
  // inversion.
  return static_cast<std::uint16_t>((attr & 0x77) ^ 0x77);
}

TEST(Monochrome, KeepsEveryDistinctionTheColoursMake) {
  // Each of the form's attributes beside what it must differ from.
  const struct {
    std::uint16_t attr;
    std::uint16_t look;
  } cases[] = {
      {kBackground, kDefaultColours},  // the form and its labels: plain
      {kField, kUnderline},
      {kSelection, kReverseVideo},
      {kTitle, kBold | kReverseVideo},
      {Pointer(kBackground), kReverseVideo},
      {Pointer(kField), kReverseVideo | kUnderline},
      {Pointer(kSelection), kDefaultColours},
      {Pointer(kTitle), kDefaultColours},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MonochromeLook(c.attr), c.look) << std::hex << c.attr;
  }
  // Blanks show reverse video and underline only: the title's and the
  // field's empty columns still stand out, and the pointer over each.
  const auto blank = [](std::uint16_t attr) {
    // Bold is masked out because an empty cell looks the same with and without it. The title and
    // the selection therefore count as equal here, which is why that pair is not among the
    // neighbours.
    return MonochromeLook(attr) & (kReverseVideo | kUnderline);
  };
  const std::uint16_t neighbours[][2] = {
      {kBackground, kField},     {kBackground, kTitle},
      {kField, kSelection},      {kBackground, Pointer(kBackground)},
      {kField, Pointer(kField)}, {kSelection, Pointer(kSelection)},
      {kTitle, Pointer(kTitle)},
  };
  for (const auto& pair : neighbours) {
    EXPECT_NE(blank(pair[0]), blank(pair[1])) << std::hex << pair[0];
  }
}

// Every SGR of a session at the form, its parameters.
std::vector<std::string> SgrParameters(std::string_view bytes) {
  std::vector<std::string> parameters;
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[end])) ||
            bytes[end] == ';')) {
      ++end;
    }
    // Sequences of other kinds end here. In ESC [ ? 25 l the scan stops at once on the question
    // mark, so the 25 is not taken for an attribute.
    if (end == bytes.size() || bytes[end] != 'm') continue;
    std::string_view list = bytes.substr(at + 2, end - at - 2);
    for (;;) {
      const std::size_t semicolon = list.find(';');
      parameters.emplace_back(list.substr(0, semicolon));
      if (semicolon == std::string_view::npos) break;
      list.remove_prefix(semicolon + 1);
    }
  }
  return parameters;
}

TEST(Monochrome, TheFormWithoutAColourSequence) {
  OutputOptions options;
  options.colour = false;
  Session session(25, 80, options);
  FormState form = Loaded(0);
  std::string bytes = session.Show(FormScreen(form));
  Type(form, 'X');
  bytes += session.Show(FormScreen(form));
  for (int focus = 1; focus < 12; ++focus) {
    Enter(form, focus);
    bytes += session.Show(FormScreen(form));
    // The pointer is drawn on a copy of the screen, so the next plain form frame also has to take
    // it away again. Its cell moves down a diagonal, so that it meets different parts of the form.
    Screen pointed = FormScreen(form);
    Cell& cell = pointed.cells.at(focus, 2 * focus);
    cell.attr = Pointer(cell.attr);
    bytes += session.Show(pointed);
  }
  const std::vector<std::string> parameters = SgrParameters(bytes);
  // Without this, a session that sent no SGR would pass, as the loop below would have nothing to
  // check.
  EXPECT_FALSE(parameters.empty());
  for (const std::string& parameter : parameters) {
    // Allowed are an empty parameter for reset, 1, 4 and 7 for bold, underline and reverse video,
    // and 22, 24 and 27 to end them. A colour code such as 34 or 104 fails.
    EXPECT_TRUE(parameter.empty() || parameter == "1" || parameter == "4" ||
                parameter == "7" || parameter == "22" || parameter == "24" ||
                parameter == "27")
        << parameter << " in " << Escaped(bytes);
  }
}

// ---- what a frame costs -----------------------------------------------

OutputOptions Linux() {
  OutputOptions options;
  options.linux_console = true;
  return options;
}

OutputOptions NoColour() {
  OutputOptions options;
  options.colour = false;
  return options;
}

OutputOptions WithCharset(Charset charset) {
  OutputOptions options;
  options.charset = std::move(charset);
  return options;
}

TEST(RenderBytes, SmallChangesTakeTheShortestSequences) {
  const auto grid = [] {
    // The two letters give the frames a cell that is not blank; its row 2, column 10 is the 3;11
    // in the expected bytes.
    CellGrid cells(25, 80, Cell{' ', kBackground});
    cells.Put(2, 10, "Ab", kBackground);
    return cells;
  }();
  const Cursor at_2_10{true, 2, 10, CursorShape::Underline};
  // Changes one cell and keeps the cursor hidden in the place it has in plain. A frame from plain
  // to this screen thus ends with the glyph, with no cursor bytes behind it.
  const auto with_cell = [&](std::uint8_t glyph, std::uint16_t attr) {
    Screen screen{grid, {false, 0, 0, CursorShape::Underline}};
    screen.cells.at(2, 10) = {glyph, attr};
    return screen;
  };
  const Screen plain{grid, {false, 0, 0, CursorShape::Underline}};
  const OutputOptions xterm;
  // If iconv lacks the set, ASCII stands in and the case for é fails on '?', where value() would
  // throw and end the test.
  const OutputOptions latin1 =
      WithCharset(CharsetFromIconv("ISO-8859-1").value_or(Charset::Ascii()));
  // The expected bytes show how length is saved. A move 3 to the right takes 4 bytes against 7 for
  // an absolute one. From 0x70 to 0x74 only the foreground changes, so 31 is sent alone. From
  // underline to the title, a reset by an empty parameter (;1;7) is two bytes shorter than ending
  // the underline (24;1;7).
  const struct {
    std::string_view name;
    Screen shown;
    Screen next;
    // The colours active on the terminal before the frame, which decide what the SGR has to say.
    std::uint16_t pen;
    OutputOptions options;
    std::string_view bytes;
  } cases[] = {
      {"nothing changed", plain, plain, 0x71, xterm, ""},
      {"cursor 3 right", Screen{grid, at_2_10},
       Screen{grid, {true, 2, 13, CursorShape::Underline}}, 0x70, xterm,
       "\x1b[3C"},
      {"cursor to a row start", Screen{grid, at_2_10},
       Screen{grid, {true, 4, 0, CursorShape::Underline}}, 0x70, xterm,
       "\x1b[5H"},
      {"cursor hidden", Screen{grid, at_2_10}, plain, 0x70, xterm, "\x1b[?25l"},
      {"shown again", plain, Screen{grid, at_2_10}, 0x70, xterm,
       "\x1b[3;11H\x1b[?25h"},
      {"block shape", plain, Screen{grid, {false, 0, 0, CursorShape::Block}},
       0x70, xterm, "\x1b[1 q"},
      {"block shape, Linux", plain,
       Screen{grid, {false, 0, 0, CursorShape::Block}}, 0x70, Linux(),
       "\x1b[?6c"},
      {"foreground only", plain, with_cell('A', 0x74), 0x70, xterm,
       "\x1b[3;11H\x1b[31mA"},
      {"selection colours", plain, with_cell('A', 0x17), 0x70, xterm,
       "\x1b[3;11H\x1b[37;44mA"},
      {"unknown pen: reset first", plain, with_cell('A', 0x71), kUnknownPen,
       xterm, "\x1b[3;11H\x1b[;34;47mA"},
      {"default colours", plain, with_cell('A', kDefaultColours), 0x70, xterm,
       "\x1b[3;11H\x1b[mA"},
      {"bright background", plain, with_cell('A', 0x9F), 0x70, xterm,
       "\x1b[3;11H\x1b[97;104mA"},
      {"bright background, Linux: dark", plain, with_cell('A', 0x9F), 0x70,
       Linux(), "\x1b[3;11H\x1b[97;44mA"},
      {"glyph from the PC font", plain, with_cell(0x01, 0x70), 0x70, xterm,
       "\x1b[3;11H\xe2\x98\xba"},
      {"NUL is a blank", plain, with_cell(0x00, 0x70), 0x70, xterm,
       "\x1b[3;11H "},
      {"field text without colour", plain, with_cell('A', kField),
       kDefaultColours, NoColour(), "\x1b[3;11H\x1b[4mA"},
      {"title without colour", plain, with_cell('A', kTitle), kUnderline,
       NoColour(), "\x1b[3;11H\x1b[;1;7mA"},
      {"selection after field text", plain, with_cell('A', kSelection),
       kUnderline, NoColour(), "\x1b[3;11H\x1b[;7mA"},
      {"without colour from an unknown pen", plain, with_cell('A', kField),
       kUnknownPen, NoColour(), "\x1b[3;11H\x1b[;4mA"},
      {"the form's own colours without colour", plain,
       with_cell('B', kBackground), kDefaultColours, NoColour(), "\x1b[3;11HB"},
      {"é in ISO-8859-1", plain, with_cell(0x82, 0x70), 0x70, latin1,
       "\x1b[3;11H\xe9"},
      {"a box line in ISO-8859-1", plain, with_cell(0xB3, 0x70), 0x70, latin1,
       "\x1b[3;11H?"},
      {"a box line to a code page 437 terminal", plain, with_cell(0xB3, 0x70),
       0x70, WithCharset(Charset::Cp437()), "\x1b[3;11H\xb3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Diff writes to the pen it is given, and the table is const, so it gets a copy.
    std::uint16_t pen = c.pen;
    // Both sides are escaped so that a mismatch prints as readable text and sends no control
    // sequences to the developer's terminal.
    EXPECT_EQ(Escaped(Diff(c.shown, c.next, c.options, pen)), Escaped(c.bytes));
  }
}

// A session at the form: its first frame, a key typed over the selected
// 30-character name, the focus moving on by Tab. The bounds sit just above
// what is sent now, so that a change that costs bytes shows.
TEST(RenderBytes, TypicalFramesOfTheForm) {
  Session session(25, 80, OutputOptions{});
  FormState form = Loaded(0);
  const std::string first = session.Show(FormScreen(form));
  Type(form, 'X');
  const std::string typed = session.Show(FormScreen(form));
  Enter(form, 1);
  const std::string to_text2 = session.Show(FormScreen(form));
  Enter(form, 2);
  const std::string to_text3 = session.Show(FormScreen(form));
  // This step is never shown: the screen goes straight from field 2 to field 4. The frame measured
  // as to_text6 is the move from field 4 to field 5, counted from 0.
  Enter(form, 3);
  Enter(form, 4);
  session.Show(FormScreen(form));
  Enter(form, 5);
  const std::string to_text6 = session.Show(FormScreen(form));

  // The sizes go into gtest's report, so their drift can be followed even while they stay within
  // the bounds.
  RecordProperty("first_frame", static_cast<int>(first.size()));
  RecordProperty("typed_character", static_cast<int>(typed.size()));
  RecordProperty("selection_move", static_cast<int>(to_text3.size()));
  // 405 of the first frame's bytes are the glyphs of the labels, values,
  // title and hint.
  EXPECT_LE(first.size(), 670u) << Escaped(first);
  // These are upper bounds, so a shorter frame still passes. Session.Show has already checked that
  // the bytes draw the right screen, which keeps a frame from being short by leaving something
  // out.
  EXPECT_LE(typed.size(), 9u) << Escaped(typed);
  EXPECT_LE(to_text2.size(), 18u) << Escaped(to_text2);
  EXPECT_LE(to_text3.size(), 31u) << Escaped(to_text3);
  EXPECT_LE(to_text6.size(), 40u) << Escaped(to_text6);
}

}  // namespace
}  // namespace terminal
