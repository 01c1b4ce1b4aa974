#include "vt_model.h"

#include <cstdio>
#include <random>

#include "terminal/cp437.h"

namespace terminal::vt {
namespace {

// Inverts kAnsiOfPc by linear search, since the table only maps PC colour numbers to ANSI ones.
// Gives -1 for a number not in the table, so Pen rules out the default colour before calling it.
int PcOfAnsi(int ansi) {
  for (int pc = 0; pc < 16; ++pc) {
    if (kAnsiOfPc[pc] == ansi) return pc;
  }
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Strict UTF-8: no overlong forms, surrogates or stray continuation bytes.
// Returns the code point and its length, or length 0.
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view bytes,
                                            std::size_t start) {
  const auto lead = static_cast<unsigned char>(bytes[start]);
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t minimum = 0;
  // Starting at 0xC2 leaves out 0xC0 and 0xC1, which could only begin overlong two-byte forms.
  // Stray continuation bytes, 0x80 to 0xBF, fall through to the rejection as well.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    minimum = 0x10000;
  } else {
    return {0, 0};
  }
  // A character cut off by the end of the buffer is an error, so one character must not be split
  // over two calls of Apply.
  if (start + length > bytes.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[start + i]);
    if ((next & 0xC0) != 0x80) return {0, 0};
    // Each continuation byte adds six bits. E2 94 80 starts as 2, becomes 0x94 and ends as 0x2500.
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, below the minimum of 0x800,
  // and F4 90 80 80 decodes to 0x110000, above the last code point.
  if (code_point < minimum || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return {0, 0};
  }
  return {code_point, length};
}

}  // namespace

std::string Escaped(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    // Without the cast, a char that is signed would make bytes from 0x80 up negative, and they
    // would compare as below 0x20 and print as long sign-extended hex.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1B) {
      text += "\\e";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      text += hex;
    } else {
      text.push_back(c);
    }
  }
  return text;
}

// Picks only between Utf8 and Ascii. Tests of a Cp437 or Latin1 terminal have to name the
// character set through the other constructor.
VtModel::VtModel(int rows, int columns, const OutputOptions& options)
    : VtModel(
          rows, columns, options,
          options.charset.utf8() ? ModelCharset::Utf8 : ModelCharset::Ascii) {}

VtModel::VtModel(int rows, int columns, const OutputOptions& options,
                 ModelCharset charset)
    : rows_(rows),
      columns_(columns),
      options_(options),
      charset_(charset),
      cells_(static_cast<std::size_t>(rows * columns)) {
  // Ascending, so U+0020 stands for the space and not for 0x00.
  for (int byte = 0; byte < 256; ++byte) {
    byte_of_glyph_[Cp437Glyph(static_cast<std::uint8_t>(byte))] =
        static_cast<std::uint8_t>(byte);
  }
}

// Fills the model with leftovers that a correct stream must overcome. The generator's output is
// fixed by the standard, so a seed gives the same screen on each run. Needs at least one row and
// one column.
void VtModel::Scramble(std::uint32_t seed) {
  std::mt19937 random(seed);
  for (ModelCell& each : cells_) {
    // Yields 0x21 to 0x7E and so never a space: a cell that should be blank but was left untouched
    // shows up as a difference.
    each.glyph = static_cast<std::uint8_t>(0x21 + random() % 0x5E);
    each.foreground = static_cast<int>(random() % 17);
    each.background = static_cast<int>(random() % 17);
  }
  row_ = static_cast<int>(random() % static_cast<unsigned>(rows_));
  // Starts in the pending-wrap state at the right edge, so printing, relative moves and erasing to
  // the end of the row fail until the stream places the cursor with CUP or CHA.
  column_ = columns_ - 1;
  pending_wrap_ = true;
  visible_ = false;
  shape_ = CursorShape::Block;
  ScramblePen();
}

void VtModel::ScramblePen() {
  foreground_ = 3;
  background_ = 5;
  reverse_ = true;
  bold_ = true;
  // Print refuses to draw while this is set, and Select clears it only on SGR 0, so the stream has
  // to reset the attributes before its first glyph.
  foreign_ = true;
}

// Expresses the current pen as a cell attribute, or as nothing when no attribute matches it: a
// foreign pen or, with colour, reverse video or just one of the two colours left at its default.
std::optional<std::uint16_t> VtModel::Pen() const {
  if (foreign_) return std::nullopt;
  if (!options_.colour) {
    const auto bits = static_cast<std::uint16_t>(
        (bold_ ? kBold : 0) | (underline_ ? kUnderline : 0) |
        (reverse_ ? kReverseVideo : 0));
    return bits == 0 ? kDefaultColours : bits;
  }
  const bool foreground_default = foreground_ == kDefaultColour;
  const bool background_default = background_ == kDefaultColour;
  if (foreground_default && background_default && !reverse_) {
    return kDefaultColours;
  }
  if (foreground_default || background_default || reverse_) {
    return std::nullopt;
  }
  // Background in the high four bits and foreground in the low four, the same layout that Shows
  // takes apart.
  return static_cast<std::uint16_t>(PcOfAnsi(background_) << 4 |
                                    PcOfAnsi(foreground_));
}

void VtModel::Fail(std::string_view what, std::string_view bytes,
                   std::size_t at) {
  // ADD_FAILURE lets the test run on, so this flag is what stops Apply. Callers may therefore
  // return without a usable position.
  failed_ = true;
  // Shows up to 24 bytes before the fault and 16 from it on. For at = 30 the excerpt starts at 6;
  // for at = 10 it starts at 0 instead of wrapping below zero.
  const std::size_t from = at > 24 ? at - 24 : 0;
  ADD_FAILURE() << "terminal model: " << what << " at byte " << at << ": ..."
                << Escaped(bytes.substr(from, at - from)) << " >>> "
                << Escaped(bytes.substr(at, 16));
}

void VtModel::Apply(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && !failed_) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1B) {
      i = Sequence(bytes, i);
    } else if (byte < 0x20 || byte == 0x7F) {
      Fail("raw control byte", bytes, i);
    } else if (byte < 0x80) {
      Print(byte, bytes, i);
      ++i;
    } else if (charset_ == ModelCharset::Utf8) {
      const auto [code_point, length] = DecodeUtf8(bytes, i);
      if (length == 0) {
        // The index stays put here; the loop ends because Fail has set failed_.
        Fail("invalid UTF-8", bytes, i);
      } else {
        PrintCodePoint(code_point, bytes, i);
        i += length;
      }
    } else if (charset_ == ModelCharset::Cp437) {
      // The byte already is the glyph number in this character set, so no lookup is needed.
      Print(byte, bytes, i);
      ++i;
    } else if (charset_ == ModelCharset::Latin1 && byte >= 0xA0) {
      // Latin-1 bytes equal their Unicode code points, so the byte can be looked up as one.
      PrintCodePoint(byte, bytes, i);
      ++i;
    } else {
      Fail(byte < 0xA0 ? "C1 control or byte outside the character set"
                       : "byte outside ASCII",
           bytes, i);
    }
  }
}

// Pre: bytes[start] is ESC. Returns the index after the sequence.
std::size_t VtModel::Sequence(std::string_view bytes, std::size_t start) {
  // Reads ESC [, an optional ?, parameters, an optional space and a final byte. On malformed input
  // it returns the end of the buffer. A sequence must be complete within one call of Apply.
  std::size_t i = start + 1;
  if (i >= bytes.size() || bytes[i] != '[') {
    Fail("ESC that starts no CSI", bytes, start);
    return bytes.size();
  }
  ++i;
  const bool question = i < bytes.size() && bytes[i] == '?';
  if (question) ++i;
  // Starting with one empty entry means the list is never empty: "\e[m" gives {-1}, "\e[;5H" gives
  // {-1, 5}. Dispatch relies on this when it reads parameters[0].
  std::vector<int> parameters{-1};  // -1: empty
  while (i < bytes.size() && (IsDigit(bytes[i]) || bytes[i] == ';')) {
    if (bytes[i] == ';') {
      parameters.push_back(-1);
    } else {
      int& value = parameters.back();
      // The max turns the empty marker into 0 before the first digit: "12" goes from -1 to 1 to
      // 12.
      value = std::max(value, 0) * 10 + (bytes[i] - '0');
      // Checked after each digit, so the value never exceeds 999999 and the int cannot overflow.
      if (value > 99999) {
        Fail("absurd parameter", bytes, start);
        return bytes.size();
      }
    }
    ++i;
  }
  const bool space = i < bytes.size() && bytes[i] == ' ';
  if (space) ++i;
  if (i >= bytes.size() || bytes[i] < 0x40 || bytes[i] > 0x7E) {
    Fail("unfinished or malformed CSI", bytes, start);
    return bytes.size();
  }
  Dispatch(question, parameters, space, bytes[i], bytes, start);
  return i + 1;
}

void VtModel::Dispatch(bool question, const std::vector<int>& parameters,
                       bool space, char final_byte, std::string_view bytes,
                       std::size_t start) {
  // Missing, empty and zero parameters all take the fallback, as terminals do for moves and
  // counts: "\e[H" and "\e[0;0H" both mean row 1, column 1.
  const auto parameter = [&](std::size_t index, int fallback) {
    if (index >= parameters.size() || parameters[index] <= 0) return fallback;
    return parameters[index];
  };
  const std::size_t count = parameters.size();
  if (question || space) {
    if (question && !space && (final_byte == 'h' || final_byte == 'l') &&
        count == 1 && parameters[0] == 25) {
      visible_ = final_byte == 'h';
    } else if (question && !space && final_byte == 'c' && count == 1 &&
               options_.linux_console &&
               (parameters[0] == 0 || parameters[0] == 2 ||
                parameters[0] == 6)) {
      shape_ = parameters[0] == 2   ? CursorShape::Underline
               : parameters[0] == 6 ? CursorShape::Block
                                    : CursorShape::Default;
    } else if (!question && final_byte == 'q' && count == 1 &&
               !options_.linux_console &&
               (parameters[0] <= 1 || parameters[0] == 3)) {
      shape_ = parameters[0] == 3   ? CursorShape::Underline
               : parameters[0] == 1 ? CursorShape::Block
                                    : CursorShape::Default;
    } else {
      Fail("unknown or misdirected private sequence", bytes, start);
    }
    return;
  }
  // Returns the condition so that checks can be chained with &&; the second is then not evaluated,
  // or reported, once the first has failed.
  const auto require = [&](bool condition, std::string_view what) {
    if (!condition) Fail(what, bytes, start);
    return condition;
  };
  switch (final_byte) {
    case 'H': {
      const int row = parameter(0, 1);
      const int column = parameter(1, 1);
      if (require(count <= 2 && row <= rows_ && column <= columns_,
                  "CUP off the screen")) {
        // Parameters count from 1 and the model from 0: "\e[5;80H" sets row_ to 4 and column_ to
        // 79.
        row_ = row - 1;
        column_ = column - 1;
        pending_wrap_ = false;
      }
      return;
    }
    case 'G':
      if (require(count == 1 && parameter(0, 1) <= columns_,
                  "CHA off the screen")) {
        column_ = parameter(0, 1) - 1;
        pending_wrap_ = false;
      }
      return;
    case 'C':
    case 'D': {
      // Real terminals clamp such a move at the edge, while here it fails. With 80 columns and
      // column_ 75, "\e[4C" reaches 79 but "\e[5C" gives 80 and is refused.
      const int to = column_ + (final_byte == 'C' ? 1 : -1) * parameter(0, 1);
      if (require(count == 1 && !pending_wrap_,
                  "relative move from the pending-wrap state") &&
          require(to >= 0 && to < columns_, "relative move off the row")) {
        column_ = to;
      }
      return;
    }
    case 'X':
      if (require(count == 1 && !pending_wrap_,
                  "ECH in the pending-wrap state") &&
          require(column_ + parameter(0, 1) <= columns_,
                  "ECH past the end of the row")) {
        // The end is exclusive: from column 70 of 80, "\e[10X" clears 70 to 79. The cursor does
        // not move.
        Erase(row_, column_, column_ + parameter(0, 1), bytes, start);
      }
      return;
    case 'K':
      if (require(count == 1 && parameters[0] <= 0, "EL other than EL 0") &&
          require(!pending_wrap_, "EL in the pending-wrap state")) {
        Erase(row_, column_, columns_, bytes, start);
      }
      return;
    case 'J':
      // Clearing the whole screen does not depend on the cursor, so it is allowed in the
      // pending-wrap state and leaves cursor and state as they are.
      if (count == 1 && parameters[0] == 2) {
        for (int row = 0; row < rows_; ++row) {
          Erase(row, 0, columns_, bytes, start);
        }
      } else if (require(count == 1 && parameters[0] <= 0,
                         "ED other than 0, 2") &&
                 require(!pending_wrap_, "ED in the pending-wrap state")) {
        // ED 0 clears from the cursor to the end of its row, then the full rows below.
        Erase(row_, column_, columns_, bytes, start);
        for (int row = row_ + 1; row < rows_; ++row) {
          Erase(row, 0, columns_, bytes, start);
        }
      }
      return;
    case 'm':
      Select(parameters, bytes, start);
      return;
    default:
      Fail("unknown CSI", bytes, start);
  }
}

void VtModel::Select(const std::vector<int>& parameters, std::string_view bytes,
                     std::size_t start) {
  // Parameters take effect from left to right, so a 0 has to come before the colours sent with it:
  // "\e[34;0m" ends with the default foreground.
  for (const int given : parameters) {
    const int value = std::max(given, 0);
    if (value == 0) {
      foreground_ = kDefaultColour;
      background_ = kDefaultColour;
      reverse_ = bold_ = underline_ = false;
      foreign_ = false;
    } else if (value == 7 || value == 27) {
      reverse_ = value == 7;
    } else if (!options_.colour) {
      if (value == 1 || value == 22) {
        bold_ = value == 1;
      } else if (value == 4 || value == 24) {
        underline_ = value == 4;
      } else {
        Fail("SGR other than bold, underline, reverse without colour", bytes,
             start);
        return;
      }
    } else if (value >= 30 && value <= 37) {
      foreground_ = value - 30;
    } else if (value >= 90 && value <= 97) {
      // Bright colours follow the eight normal ones: 94 becomes 12.
      foreground_ = value - 90 + 8;
    } else if (value >= 40 && value <= 47) {
      background_ = value - 40;
    } else if (value >= 100 && value <= 107) {
      // The Linux console has no bright backgrounds.
      background_ = value - 100 + (options_.linux_console ? 0 : 8);
    } else if (value == 39) {
      foreground_ = kDefaultColour;
    } else if (value == 49) {
      background_ = kDefaultColour;
    } else {
      Fail("SGR this renderer must not send", bytes, start);
      return;
    }
  }
}

void VtModel::Print(std::uint8_t glyph, std::string_view bytes,
                    std::size_t start) {
  if (pending_wrap_) {
    Fail(row_ == rows_ - 1 ? "glyph after the bottom-right cell: scrolls"
                           : "glyph past the right edge: wraps",
         bytes, start);
    return;
  }
  if (options_.immediate_wrap && row_ == rows_ - 1 && column_ == columns_ - 1) {
    Fail(
        "glyph in the bottom-right cell of a terminal that wraps at once: "
        "scrolls",
        bytes, start);
    return;
  }
  if (foreign_) {
    Fail("glyph drawn with another program's attributes", bytes, start);
    return;
  }
  if (options_.colour && reverse_ && (foreground_ >= 8 || background_ >= 8)) {
    Fail("reverse video with a bright or default colour", bytes, start);
    return;
  }
  ModelCell& target = cell(row_, column_);
  const ModelCell was = target;
  if (options_.colour) {
    target = {glyph, reverse_ ? background_ : foreground_,
              reverse_ ? foreground_ : background_};
  } else {
    target = {glyph, kDefaultColour, kDefaultColour,
              bold_, underline_,     reverse_};
  }
  // A blank shows its background (without colour: reverse video and
  // underline) alone.
  const bool blank = glyph == ' ';
  if (was.glyph == glyph && was.background == target.background &&
      was.reverse == target.reverse && was.underline == target.underline &&
      (blank ||
       (was.foreground == target.foreground && was.bold == target.bold))) {
    ++rewrites_;
  }
  if (column_ == columns_ - 1 && options_.immediate_wrap) {
    ++row_;
    column_ = 0;
  } else if (column_ == columns_ - 1) {
    pending_wrap_ = true;
  } else {
    ++column_;
  }
}

void VtModel::PrintCodePoint(char32_t code_point, std::string_view bytes,
                             std::size_t start) {
  const auto found = byte_of_glyph_.find(code_point);
  if (found == byte_of_glyph_.end()) {
    Fail("a character that is no code page 437 glyph", bytes, start);
  } else {
    Print(found->second, bytes, start);
  }
}

void VtModel::Erase(int row, int from, int to, std::string_view bytes,
                    std::size_t start) {
  // The pen matters only if it affects the erased cells. With colour but no background erase, they
  // get the default colours whatever the pen is, so even a foreign pen is accepted.
  if ((options_.background_erase || !options_.colour) &&
      (reverse_ || foreign_)) {
    Fail("erase under reverse video or another program's attributes", bytes,
         start);
    return;
  }
  if (!options_.colour && (bold_ || underline_)) {
    Fail("erase with bold or underline: terminals differ", bytes, start);
    return;
  }
  const bool coloured = options_.background_erase && options_.colour;
  // Covers from up to but not including to. Assigning the whole cell also replaces any bold,
  // underline or reverse left in it.
  for (int column = from; column < to; ++column) {
    cell(row, column) = {' ', coloured ? foreground_ : kDefaultColour,
                         coloured ? background_ : kDefaultColour};
  }
}

namespace {

// Whether the terminal's character set has code page 437's glyph of byte.
bool HasGlyph(ModelCharset charset, std::uint8_t byte) {
  if (byte >= 0x20 && byte <= 0x7E) return true;
  const char32_t code_point = Cp437Glyph(byte);
  switch (charset) {
    case ModelCharset::Utf8:
      return true;
    case ModelCharset::Latin1:
      return code_point >= 0xA0 && code_point <= 0xFF;
    case ModelCharset::Cp437:
      // Bytes below 0x20 and 0x7F have glyphs in code page 437, but a terminal takes them as
      // controls and Apply rejects them raw.
      return byte >= 0x80;
    case ModelCharset::Ascii:
      return false;
  }
  return false;
}

}  // namespace

::testing::AssertionResult Shows(const VtModel& model, const Screen& screen) {
  const CellGrid& grid = screen.cells;
  if (screen.TerminalRows() != model.rows() ||
      screen.TerminalColumns() != model.columns()) {
    return ::testing::AssertionFailure() << "sizes differ";
  }
  const OutputOptions& options = model.options();
  std::string differences;
  int count = 0;
  for (int row = 0; row < model.rows(); ++row) {
    for (int column = 0; column < model.columns(); ++column) {
      const bool inside = row < grid.rows() && column < grid.columns();
      const Cell want = inside ? grid.at(row, column) : Cell{};
      std::uint8_t glyph = want.glyph == 0x00 ? ' ' : want.glyph;
      if (!HasGlyph(model.charset(), glyph)) glyph = '?';
      const ModelCell& got = model.at(row, column);
      bool same = false;
      int foreground = kDefaultColour;
      int background = kDefaultColour;
      if (options.colour) {
        if (want.attr <= 0xFF) {
          foreground = kAnsiOfPc[want.attr & 0x0F];
          background = kAnsiOfPc[want.attr >> 4];
          if (options.linux_console) background &= 7;
        }
        same = glyph == ' '
                   ? got.glyph == ' ' && got.background == background
                   : got.glyph == glyph && got.foreground == foreground &&
                         got.background == background;
      } else {
        const std::uint16_t look = MonochromeLook(want.attr);
        const auto has = [look](std::uint16_t bit) {
          return look != kDefaultColours && (look & bit) != 0;
        };
        same = got.glyph == glyph && got.underline == has(kUnderline) &&
               got.reverse == has(kReverseVideo) &&
               (glyph == ' ' || got.bold == has(kBold));
        foreground = look;
      }
      // What only an erase may make there, and none can.
      const bool unpaintable =
          options.immediate_wrap && row == model.rows() - 1 &&
          column == model.columns() - 1 &&
          (glyph != ' ' ||
           (options.colour
                ? background != kDefaultColour && !options.background_erase
                : (MonochromeLook(want.attr) & (kReverseVideo | kUnderline)) !=
                      0));
      if (!same && !unpaintable && count++ < 8) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "(%d,%d): want %02x fg %d bg %d, shows %02x fg %d bg "
                      "%d b%d u%d r%d\n",
                      row, column, glyph, foreground, background, got.glyph,
                      got.foreground, got.background, got.bold, got.underline,
                      got.reverse);
        differences += line;
      }
    }
  }
  const Cursor& cursor = screen.cursor;
  if (model.cursor_visible() != cursor.visible) {
    differences += "cursor visibility differs\n";
  }
  if (cursor.visible &&
      (model.cursor_row() != cursor.row ||
       model.cursor_column() != cursor.column || model.pending_wrap())) {
    differences += "cursor at " + std::to_string(model.cursor_row()) + "," +
                   std::to_string(model.cursor_column()) + ", wanted " +
                   std::to_string(cursor.row) + "," +
                   std::to_string(cursor.column) + "\n";
  }
  if (model.shape() != cursor.shape) differences += "cursor shape differs\n";
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " cells differ\n"
                                       << differences << "wanted:\n"
                                       << grid;
}

}  // namespace terminal::vt
