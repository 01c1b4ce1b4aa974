// The least a program has to do to show the configuration form, take two
// edits and save: the benchmark's floor for time, bytes on the wire and
// memory. It reads CALLBACK.CFG simply (one line per value), paints the
// form in one write computed before it, and after each key repaints only
// the cells that changed. Escape alone saves and quits, without waiting to
// tell it from the start of a key sequence.
//
//   floor --cells   every cell of the first frame is written (no erases)
//   floor --erase   runs of blanks are erased (ED, EL, ECH in the current
//                   background): the fewest bytes
//
// Keys: a printable character replaces the selected text of the field or is
// inserted at the caret; Tab goes to the next field and selects its text;
// Escape saves (free-text values lose their blanks) and quits.
#define _DEFAULT_SOURCE
#include <fcntl.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

// The form as the tests state it: where each caption and field stands,
// its colours, the characters each value keeps and which are free text.
#include "form_layout.h"

enum {
  // The terminal is the form's size.
  kRows = kLayoutRows,
  kColumns = kLayoutColumns,
  // The longest text a field holds: its columns but the one the caret
  // takes after it.
  kMaxText = 36,
};

typedef struct {
  unsigned char glyph;
  unsigned char attr;
} Cell;

typedef struct {
  Cell cells[kRows][kColumns];
} Grid;

typedef struct {
  char text[kLayoutFieldCount][kMaxText + 1];
  int length[kLayoutFieldCount];
  int caret;
  bool selected;  // the focused field's whole text
  int focus;
} Form;

// ---- the form ----------------------------------------------------------

static void Compose(const Form* form, Grid* grid) {
  for (int row = 0; row < kRows; ++row) {
    const bool bar = row == 0 || row == kRows - 1;
    for (int column = 0; column < kColumns; ++column) {
      grid->cells[row][column] =
          (Cell){' ', bar ? kLayoutBar : kLayoutBackground};
    }
  }
  for (size_t i = 0; i < sizeof kLayoutLabels / sizeof kLayoutLabels[0]; ++i) {
    const LayoutLabel* caption = &kLayoutLabels[i];
    Cell* cells = grid->cells[caption->row];
    for (int k = 0; caption->caption[k] != '\0'; ++k) {
      cells[caption->column + k].glyph = (unsigned char)caption->caption[k];
    }
  }
  for (int f = 0; f < kLayoutFieldCount; ++f) {
    Cell* cells = grid->cells[kLayoutFields[f].row] + kLayoutFieldColumn;
    for (int k = 0; k < kLayoutFields[f].columns; ++k) {
      const bool has_glyph = k < form->length[f];
      const bool selected = f == form->focus && form->selected && has_glyph;
      cells[k] = (Cell){has_glyph ? (unsigned char)form->text[f][k] : ' ',
                        selected ? kLayoutSelection : kLayoutField};
    }
  }
}

// ---- the terminal as known, and the bytes that change it ---------------

typedef struct {
  char bytes[16384];
  size_t length;
} Output;

typedef struct {
  bool position_known;
  int row;
  int column;  // kColumns: a glyph went into the last column, wrap pending
  // The pen: PC colours, or the terminal's default after a reset. While
  // reverse is -1 nothing is known of it.
  int fg;
  int bg;
  int reverse;
  bool cells_known;
  Grid cells;
} Terminal;

static void Put(Output* out, const char* text, size_t length) {
  if (out->length + length > sizeof out->bytes) abort();
  memcpy(out->bytes + out->length, text, length);
  out->length += length;
}

static void PutText(Output* out, const char* text) {
  Put(out, text, strlen(text));
}

// Decimal digits at text; returns the end. Frames are formatted often
// enough, each one tried several ways, that printf would cost more than
// the painting.
static char* Digits(char* text, int number) {
  char reversed[12];
  int count = 0;
  do {
    reversed[count++] = (char)('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (count > 0) *text++ = reversed[--count];
  return text;
}

// Writes ESC [ at text; returns the end.
static char* Csi(char* text) {
  *text++ = '\x1b';
  *text++ = '[';
  return text;
}

static int Finish(char* text, char* end) {
  *end = '\0';
  return (int)(end - text);
}

// CSI, the number unless it is the default, and the final byte.
static int FormatCsi(char* text, int number, int default_number,
                     const char* final) {
  char* end = Csi(text);
  if (number != default_number) end = Digits(end, number);
  while (*final != '\0') *end++ = *final++;
  return Finish(text, end);
}

static int Ansi(int pc) {
  return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8);
}

static int ColourCode(int pc, int base) {
  const int ansi = Ansi(pc);
  return ansi < 8 ? base + ansi : base + 60 + ansi - 8;
}

static bool IsBlank(Cell cell) { return cell.glyph == ' '; }
static int Fg(unsigned char attr) { return attr & 0x0F; }
static int Bg(unsigned char attr) { return attr >> 4; }

// A blank shows only its background.
static bool LookSame(Cell a, Cell b) {
  if (a.glyph != b.glyph) return false;
  return IsBlank(a) ? Bg(a.attr) == Bg(b.attr) : a.attr == b.attr;
}

// A pen colour that no PC colour equals: the terminal's default, as SGR 0
// leaves it.
enum { kDefaultColour = -2 };

// The colours glyphs show in with the pen as it is.
static int ShownFg(const Terminal* term) {
  return term->reverse == 1 ? term->bg : term->fg;
}

static int ShownBg(const Terminal* term) {
  return term->reverse == 1 ? term->fg : term->bg;
}

static void AddParam(char* params, int* used, bool after_reset, int value) {
  char* end = params + *used;
  if (*used > 0 || after_reset) *end++ = ';';
  end = Digits(end, value);
  *end = '\0';
  *used = (int)(end - params);
}

typedef struct {
  int fg;
  int bg;
  int reverse;
} Pen;

// The shortest SGR that makes the pen draw cell. A blank shows only its
// background, so its foreground is free, unless hint_fg (the foreground
// the next glyph of the row needs, or -1) is cheaper to set now than in an
// SGR of its own. for_erase asks for the plain pen in the cell's
// background, as erases fill in with it.
static int PenSequence(const Terminal* term, Cell cell, bool for_erase,
                       int hint_fg, char* text, Pen* chosen) {
  // An unknown pen is reset first (an empty parameter), which leaves the
  // default colours.
  const bool reset = term->reverse < 0;
  const Pen current = reset ? (Pen){kDefaultColour, kDefaultColour, 0}
                            : (Pen){term->fg, term->bg, term->reverse};
  int best = -1;
  for (int rev = 0; rev <= (for_erase ? 0 : 1); ++rev) {
    // With reverse on, the pen's foreground is what shows as background.
    Pen want = {rev ? Bg(cell.attr) : Fg(cell.attr),
                rev ? Fg(cell.attr) : Bg(cell.attr), rev};
    if (IsBlank(cell)) {
      if (rev) {
        want.bg = current.bg;
      } else if (hint_fg < 0) {
        want.fg = current.fg;
      } else {
        want.fg = hint_fg;
      }
    }
    char params[32] = "";
    int used = 0;
    if (want.fg != current.fg) {
      AddParam(params, &used, reset, ColourCode(want.fg, 30));
    }
    if (want.bg != current.bg) {
      AddParam(params, &used, reset, ColourCode(want.bg, 40));
    }
    if (want.reverse != current.reverse) {
      AddParam(params, &used, reset, rev ? 7 : 27);
    }
    char candidate[40] = "";
    int length = 0;
    if (used > 0 || reset) {
      char* end = Csi(candidate);
      memcpy(end, params, (size_t)used);
      end += used;
      *end++ = 'm';
      length = Finish(candidate, end);
    }
    if (best < 0 || length < best) {
      best = length;
      strcpy(text, candidate);
      *chosen = want;
    }
  }
  return best;
}

// Whether the pen as it is draws cell (or, for an erase, fills in its
// background) already; then no SGR is shortest, and no need to format one.
// A hint would only move an SGR that the next glyph needs anyway to
// here, at the same cost.
static bool PenDraws(const Terminal* term, Cell cell, bool for_erase) {
  if (term->reverse < 0) return false;
  if (for_erase) return term->reverse == 0 && term->bg == Bg(cell.attr);
  if (ShownBg(term) != Bg(cell.attr)) return false;
  return IsBlank(cell) || ShownFg(term) == Fg(cell.attr);
}

static void SetPen(Terminal* term, Output* out, Cell cell, bool for_erase,
                   int hint_fg) {
  if (PenDraws(term, cell, for_erase)) return;
  char text[40];
  Pen pen;
  if (PenSequence(term, cell, for_erase, hint_fg, text, &pen) > 0) {
    PutText(out, text);
  }
  term->fg = pen.fg;
  term->bg = pen.bg;
  term->reverse = pen.reverse;
}

// Whether the glyph can be sent as it stands to redraw the cell already
// shown there, so that writing it moves the cursor on for one byte.
static bool Redrawable(const Terminal* term, Cell cell) {
  if (cell.glyph < 0x20 || cell.glyph > 0x7E) return false;
  if (IsBlank(cell)) return ShownBg(term) == Bg(cell.attr);
  return ShownFg(term) == Fg(cell.attr) && ShownBg(term) == Bg(cell.attr);
}

// The shortest way to put the cursor at row, column from from_row,
// from_column (where term's cursor is, or would be); text gets the bytes.
// Only the moves that the benchmark's steps take are tried: the others
// (CR, LF, BS, the relative CSI moves, VPA) never came out shorter there.
static int MoveSequence(const Terminal* term, int from_row, int from_column,
                        int row, int column, char* text) {
  if (term->position_known && from_row == row && from_column == column) {
    text[0] = '\0';
    return 0;
  }
  // CUP, with a column of 1 left out.
  int best = 0;
  if (column == 0) {
    best = FormatCsi(text, row + 1, 1, "H");
  } else {
    char* end = Digits(Csi(text), row + 1);
    *end++ = ';';
    end = Digits(end, column + 1);
    *end++ = 'H';
    best = Finish(text, end);
  }
  if (!term->position_known || row != from_row) return best;
  char candidate[32];
  const int length = FormatCsi(candidate, column + 1, 1, "G");
  if (length < best) {
    best = length;
    strcpy(text, candidate);
  }
  // Further along the row, the glyphs already shown may be sent again.
  const int gap = column - from_column;
  if (from_column >= kColumns || gap <= 0) return best;
  bool same = term->cells_known && gap < (int)sizeof candidate;
  for (int k = 0; same && k < gap; ++k) {
    const Cell cell = term->cells.cells[row][from_column + k];
    same = Redrawable(term, cell);
    candidate[k] = (char)cell.glyph;
  }
  if (same && gap < best) {
    best = gap;
    candidate[gap] = '\0';
    strcpy(text, candidate);
  }
  return best;
}

static void MoveTo(Terminal* term, Output* out, int row, int column) {
  char text[40];
  if (MoveSequence(term, term->row, term->column, row, column, text) > 0) {
    PutText(out, text);
  }
  term->position_known = true;
  term->row = row;
  term->column = column;
}

// Painting may go by colour: then a pass sees only the cells of one
// attribute, blanks included, so that a selection's blanks go with its
// glyphs; kAllColours sees every cell.
enum { kAllColours = -1 };

static bool InPass(Cell cell, int pass) {
  return pass == kAllColours || cell.attr == pass;
}

static bool Differs(const Terminal* term, const Grid* next, int row, int column,
                    int pass) {
  const Cell cell = next->cells[row][column];
  if (!InPass(cell, pass)) return false;
  return !term->cells_known || !LookSame(term->cells.cells[row][column], cell);
}

static int NextDifference(const Terminal* term, const Grid* next, int row,
                          int from, int pass) {
  for (int column = from; column < kColumns; ++column) {
    if (Differs(term, next, row, column, pass)) return column;
  }
  return kColumns;
}

// The foreground of the next glyph this row still needs, or -1: a blank
// before it may as well set it.
static int HintFg(const Terminal* term, const Grid* next, int row, int from,
                  int pass) {
  for (int column = from; column < kColumns; ++column) {
    const Cell cell = next->cells[row][column];
    if (!IsBlank(cell) && Differs(term, next, row, column, pass)) {
      return Fg(cell.attr);
    }
  }
  return -1;
}

static void WriteCell(Terminal* term, Output* out, Cell cell, int hint_fg) {
  SetPen(term, out, cell, false, hint_fg);
  if (term->column >= kColumns) {  // autowrap
    term->row += 1;
    term->column = 0;
  }
  Put(out, (const char*)&cell.glyph, 1);
  term->cells.cells[term->row][term->column] = cell;
  term->column += 1;
}

// Erases count cells from the cursor in the cell's background; to_end
// erases the rest of the row. The cursor stays.
static void Erase(Terminal* term, Output* out, Cell blank, int count,
                  bool to_end, int hint_fg) {
  SetPen(term, out, blank, true, hint_fg);
  char text[16];
  if (to_end) {
    PutText(out, "\x1b[K");
    count = kColumns - term->column;
  } else {
    FormatCsi(text, count, 1, "X");
    PutText(out, text);
  }
  for (int k = 0; k < count; ++k) {
    term->cells.cells[term->row][term->column + k] = blank;
  }
}

static int MoveCost(const Terminal* term, int from_column, int row,
                    int column) {
  char text[40];
  return MoveSequence(term, term->row, from_column, row, column, text);
}

static int PenCost(const Terminal* term, Cell cell, bool for_erase,
                   int hint_fg) {
  if (PenDraws(term, cell, for_erase)) return 0;
  char text[40];
  Pen pen;
  return PenSequence(term, cell, for_erase, hint_fg, text, &pen);
}

// Brings the cells of one row that the pass sees to next, left to right;
// with erase, a run of blanks goes by ECH or EL where that is shorter than
// spaces. An erase never reaches a cell that next does not have blank in
// that background, so no cell painted before is lost.
static void PaintRow(Terminal* term, Output* out, const Grid* next, int row,
                     bool erase, int pass) {
  const Cell* want = next->cells[row];
  int column = NextDifference(term, next, row, 0, pass);
  while (column < kColumns) {
    const Cell cell = want[column];
    // Only a blank can set the next glyph's foreground early.
    const int hint =
        IsBlank(cell) ? HintFg(term, next, row, column + 1, pass) : -1;
    if (!erase || !IsBlank(cell)) {
      MoveTo(term, out, row, column);
      WriteCell(term, out, cell, hint);
      column = NextDifference(term, next, row, column + 1, pass);
      continue;
    }
    // The run of blanks of this background, and its last changed cell.
    int end = column;
    int last = column;
    while (end < kColumns && IsBlank(want[end]) &&
           Bg(want[end].attr) == Bg(cell.attr)) {
      if (Differs(term, next, row, end, pass)) last = end;
      ++end;
    }
    const int count = last - column + 1;
    const int after = NextDifference(term, next, row, end, pass);
    MoveTo(term, out, row, column);
    // Spaces leave the cursor after the run, an erase leaves it here.
    const int spaces_cost =
        PenCost(term, cell, false, hint) + count +
        (after < kColumns ? MoveCost(term, last + 1, row, after) : 0);
    char text[16];
    const bool to_end = end == kColumns;
    const int erase_length = to_end ? 3 : FormatCsi(text, count, 1, "X");
    const int erase_cost =
        PenCost(term, cell, true, hint) + erase_length +
        (after < kColumns ? MoveCost(term, column, row, after) : 0);
    if (erase_cost < spaces_cost) {
      Erase(term, out, cell, count, to_end, hint);
    } else {
      for (int k = column; k <= last; ++k) WriteCell(term, out, want[k], hint);
    }
    column = after;
  }
}

// Whether an EL from column on loses nothing that an earlier pass painted:
// every cell there is this pass's to paint, or a blank the EL leaves as it
// should be.
static bool CanWipe(const Grid* next, int row, int column, int pass) {
  const int bg = Bg(next->cells[row][column].attr);
  for (int k = column; k < kColumns; ++k) {
    const Cell cell = next->cells[row][k];
    if (!InPass(cell, pass) && !(IsBlank(cell) && Bg(cell.attr) == bg)) {
      return false;
    }
  }
  return true;
}

// What painting one row can change: the cursor, the pen and that row.
typedef struct {
  bool position_known;
  int row;
  int column;
  int fg;
  int bg;
  int reverse;
  Cell cells[kColumns];
} RowState;

static void SaveRow(const Terminal* term, int row, RowState* state) {
  *state = (RowState){
      term->position_known, term->row, term->column, term->fg, term->bg,
      term->reverse,        {{0, 0}}};
  memcpy(state->cells, term->cells.cells[row], sizeof state->cells);
}

static void RestoreRow(Terminal* term, int row, const RowState* state) {
  term->position_known = state->position_known;
  term->row = state->row;
  term->column = state->column;
  term->fg = state->fg;
  term->bg = state->bg;
  term->reverse = state->reverse;
  memcpy(term->cells.cells[row], state->cells, sizeof state->cells);
}

// Paints every row that differs, top to bottom. With erase, a row may also
// begin with an EL in the background of its first changed cell, then
// repaint what that wiped; whichever of the two comes out shorter is sent.
static void PaintChanges(Terminal* term, Output* out, const Grid* next,
                         bool erase, int pass) {
  static Output plain;
  static Output wiped;
  for (int row = 0; row < kRows; ++row) {
    const int first = NextDifference(term, next, row, 0, pass);
    if (first == kColumns) continue;
    RowState before;
    SaveRow(term, row, &before);
    plain.length = 0;
    PaintRow(term, &plain, next, row, erase, pass);
    if (erase && CanWipe(next, row, first, pass)) {
      RowState after_plain;
      SaveRow(term, row, &after_plain);
      RestoreRow(term, row, &before);
      wiped.length = 0;
      MoveTo(term, &wiped, row, first);
      Erase(term, &wiped, (Cell){' ', next->cells[row][first].attr}, 0, true,
            HintFg(term, next, row, first, pass));
      PaintRow(term, &wiped, next, row, erase, pass);
      if (wiped.length < plain.length) {
        Put(out, wiped.bytes, wiped.length);
        continue;
      }
      RestoreRow(term, row, &after_plain);
    }
    Put(out, plain.bytes, plain.length);
  }
}

// Every colour of the form, in the order a frame painted by colour takes
// them: the labels share one pen, and so do the two bars and the values.
static const int kPassOrder[] = {kLayoutBackground, kLayoutBar, kLayoutField,
                                 kLayoutSelection};

// The first frame: the screen's content is unknown.
static void PaintAll(Terminal* term, Output* out, const Grid* next,
                     bool erase) {
  if (!erase) {
    // Every cell, row after row: a glyph in the last column wraps the next
    // one to the following row, and the last cell of the screen is written
    // last, so nothing scrolls.
    MoveTo(term, out, 0, 0);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const Cell cell = next->cells[row][column];
        const int hint = IsBlank(cell) && !PenDraws(term, cell, false)
                             ? HintFg(term, next, row, column + 1, kAllColours)
                             : -1;
        WriteCell(term, out, cell, hint);
      }
    }
    term->cells_known = true;
    return;
  }
  // ED fills in the current background: the form's own. The labels' pen
  // is set with it.
  const Cell blank = {' ', kLayoutBackground};
  SetPen(term, out, blank, true, Fg(kLayoutBackground));
  PutText(out, "\x1b[2J");
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      term->cells.cells[row][column] = blank;
    }
  }
  term->cells_known = true;
  // Row by row, or colour by colour with fewer pen changes: the shorter.
  Terminal by_rows = *term;
  static Output rows_out;
  rows_out.length = 0;
  PaintChanges(&by_rows, &rows_out, next, true, kAllColours);
  Terminal by_colours = *term;
  static Output colours_out;
  colours_out.length = 0;
  for (size_t i = 0; i < sizeof kPassOrder / sizeof kPassOrder[0]; ++i) {
    PaintChanges(&by_colours, &colours_out, next, true, kPassOrder[i]);
  }
  const bool rows_shorter = rows_out.length <= colours_out.length;
  *term = rows_shorter ? by_rows : by_colours;
  const Output* chosen = rows_shorter ? &rows_out : &colours_out;
  Put(out, chosen->bytes, chosen->length);
}

static void PlaceCaret(Terminal* term, Output* out, const Form* form) {
  MoveTo(term, out, kLayoutFields[form->focus].row,
         kLayoutFieldColumn + form->caret);
}

static void WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t put = write(fd, bytes, length);
    if (put <= 0) return;
    bytes += put;
    length -= (size_t)put;
  }
}

// ---- file --------------------------------------------------------------

static bool Load(Form* form) {
  FILE* file = fopen("CALLBACK.CFG", "rb");
  if (file == NULL) return false;
  char* line = NULL;
  size_t capacity = 0;
  bool complete = true;
  for (int f = 0; f < kLayoutFieldCount; ++f) {
    ssize_t length = getline(&line, &capacity, file);
    if (length < 0) {
      complete = false;
      break;
    }
    while (length > 0 &&
           (line[length - 1] == '\n' || line[length - 1] == '\r')) {
      --length;
    }
    // Cut or padded to the width, as the record keeps it.
    const int width = kLayoutFields[f].width;
    for (int k = 0; k < width; ++k) {
      form->text[f][k] = k < length ? line[k] : ' ';
    }
    form->text[f][width] = '\0';
    form->length[f] = width;
  }
  free(line);
  fclose(file);
  return complete;
}

static bool Save(const Form* form) {
  char bytes[kLayoutFieldCount * (kMaxText + 2)];
  size_t used = 0;
  for (int f = 0; f < kLayoutFieldCount; ++f) {
    int begin = 0;
    int end = form->length[f];
    if (kLayoutFields[f].keys == kFreeText) {
      while (begin < end && form->text[f][begin] == ' ') ++begin;
      while (end > begin && form->text[f][end - 1] == ' ') --end;
    }
    memcpy(bytes + used, form->text[f] + begin, (size_t)(end - begin));
    used += (size_t)(end - begin);
    bytes[used++] = '\r';
    bytes[used++] = '\n';
  }
  const int fd = open("CALLBACK.CFG", O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, bytes, used) == (ssize_t)used;
  // The editor's save is on disk before it exits; so is this one.
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && written && synced;
}

// ---- keys --------------------------------------------------------------

static void TypeCharacter(Form* form, char character) {
  const int f = form->focus;
  if (form->selected) {
    form->length[f] = 0;
    form->caret = 0;
    form->selected = false;
  }
  if (form->length[f] >= kLayoutFields[f].columns - 1) return;
  memmove(form->text[f] + form->caret + 1, form->text[f] + form->caret,
          (size_t)(form->length[f] - form->caret));
  form->text[f][form->caret] = character;
  form->length[f] += 1;
  form->caret += 1;
}

static void FocusNext(Form* form) {
  form->focus = (form->focus + 1) % kLayoutFieldCount;
  form->selected = true;
  form->caret = form->length[form->focus];
}

int main(int argc, char** argv) {
  const bool erase = argc > 1 && strcmp(argv[1], "--erase") == 0;
  if (argc < 2 || (!erase && strcmp(argv[1], "--cells") != 0)) {
    fprintf(stderr, "usage: floor --cells|--erase\n");
    return 2;
  }
  static Form form;
  if (!Load(&form)) {
    fprintf(stderr, "floor: cannot read CALLBACK.CFG\n");
    return 1;
  }
  form.focus = 0;
  form.selected = true;
  form.caret = form.length[0];

  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return 1;
  struct termios saved;
  if (tcgetattr(tty, &saved) != 0) return 1;
  struct termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(tty, TCSANOW, &raw);

  static Terminal term = {.fg = -1, .bg = -1, .reverse = -1};
  static Grid next;
  static Output out;
  Compose(&form, &next);
  PaintAll(&term, &out, &next, erase);
  PlaceCaret(&term, &out, &form);
  WriteAll(tty, out.bytes, out.length);

  int status = 0;
  bool running = true;
  while (running) {
    char keys[64];
    const ssize_t got = read(tty, keys, sizeof keys);
    if (got <= 0) {
      status = 1;
      break;
    }
    for (ssize_t k = 0; k < got && running; ++k) {
      const unsigned char key = (unsigned char)keys[k];
      if (key == 0x1B) {
        running = false;
        status = Save(&form) ? 0 : 1;
      } else if (key == '\t') {
        FocusNext(&form);
      } else if (key >= 0x20 && key < 0x7F) {
        TypeCharacter(&form, (char)key);
      }
    }
    out.length = 0;
    if (running) {
      Compose(&form, &next);
      PaintChanges(&term, &out, &next, erase, kAllColours);
      PlaceCaret(&term, &out, &form);
    } else {
      // The screen is left blank in the terminal's own colours.
      PutText(&out, "\x1b[m\x1b[H\x1b[J");
    }
    WriteAll(tty, out.bytes, out.length);
  }
  tcsetattr(tty, TCSADRAIN, &saved);
  close(tty);
  return status;
}
