// A small terminal for tests: cells, a cursor with its pending-wrap flag,
// shape and visibility, and a pen, in colour or without, in one of the
// character sets a terminal may have. It takes exactly the bytes a frame may
// hold and fails the running test on anything else: an unknown sequence, a
// raw control byte, a glyph past the right edge (which would wrap, or
// scroll at the bottom), an erase whose colour terminals disagree on. With
// OutputOptions::immediate_wrap it wraps as ANSI-BBS clients do: a glyph
// in the last column moves the cursor to the next row at once, and one in
// the bottom-right cell (which would scroll) fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "terminal/renderer.h"

namespace terminal::vt {

inline constexpr int kDefaultColour = 16;  // the terminal's own colour

// ANSI colour index of each PC colour (red and blue trade places).
inline constexpr int kAnsiOfPc[16] = {0, 4,  2,  6,  1, 5,  3,  7,
                                      8, 12, 10, 14, 9, 13, 11, 15};

// The terminal's character set, as the terminal itself decodes bytes.
enum class ModelCharset { Utf8, Latin1, Cp437, Ascii };

struct ModelCell {
  std::uint8_t glyph = ' ';         // the code page 437 byte it shows
  int foreground = kDefaultColour;  // ANSI index as drawn, reverse applied
  int background = kDefaultColour;
  // Without colour: the attributes it is drawn with.
  bool bold = false;
  bool underline = false;
  bool reverse = false;
};

class VtModel {
 public:
  // The character set is UTF-8 or ASCII as options say, unless given.
  VtModel(int rows, int columns, const OutputOptions& options);
  VtModel(int rows, int columns, const OutputOptions& options,
          ModelCharset charset);

  // What a first frame meets: garbage everywhere, the cursor hidden in the
  // pending-wrap state, an odd shape, and a pen left by another program
  // (reverse video and an attribute only a reset clears).
  void Scramble(std::uint32_t seed);
  // Only the pen: what kUnknownPen stands for.
  void ScramblePen();

  // Stops at the first unexpected byte, with one test failure.
  void Apply(std::string_view bytes);

  bool failed() const { return failed_; }
  // Glyphs written over a cell that already looked so, since the last
  // call: what a screen reader would speak again for nothing.
  int TakeRewrites() { return std::exchange(rewrites_, 0); }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const ModelCell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool pending_wrap() const { return pending_wrap_; }
  bool cursor_visible() const { return visible_; }
  CursorShape shape() const { return shape_; }
  const OutputOptions& options() const { return options_; }
  ModelCharset charset() const { return charset_; }

  // The pen in the renderer's encoding; nullopt for one it has no name for
  // (another program's attributes, a default colour beside a set one).
  std::optional<std::uint16_t> Pen() const;

 private:
  std::size_t Sequence(std::string_view bytes, std::size_t start);
  void Dispatch(bool question, const std::vector<int>& parameters, bool space,
                char final_byte, std::string_view bytes, std::size_t start);
  void Select(const std::vector<int>& parameters, std::string_view bytes,
              std::size_t start);
  void Print(std::uint8_t glyph, std::string_view bytes, std::size_t start);
  void PrintCodePoint(char32_t code_point, std::string_view bytes,
                      std::size_t start);
  void Erase(int row, int from, int to, std::string_view bytes,
             std::size_t start);
  void Fail(std::string_view what, std::string_view bytes, std::size_t at);
  ModelCell& cell(int row, int column) {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }

  int rows_;
  int columns_;
  OutputOptions options_;
  ModelCharset charset_;
  std::unordered_map<char32_t, std::uint8_t> byte_of_glyph_;
  std::vector<ModelCell> cells_;
  int row_ = 0;
  int column_ = 0;
  bool pending_wrap_ = false;
  bool visible_ = true;
  CursorShape shape_ = CursorShape::Default;
  int foreground_ = kDefaultColour;
  int background_ = kDefaultColour;
  bool reverse_ = false;
  bool bold_ = false;
  bool underline_ = false;
  bool foreign_ = false;  // attributes of another program are set
  bool failed_ = false;
  int rewrites_ = 0;
};

// Whether the model shows the screen as a terminal would: the glyph each
// byte is drawn as ('?' where the character set lacks it), its colours (a
// blank by its background alone, the Linux console's bright backgrounds
// dark) or without colour its attributes (a blank by reverse video and
// underline alone), blank beyond the screen's cells, and the cursor. Where
// the terminal wraps at once, the bottom-right cell is not compared when no
// erase can make it: a glyph, or a blank no erase leaves.
::testing::AssertionResult Shows(const VtModel& model, const Screen& screen);

// Bytes with the unprintable ones escaped, for failure messages.
std::string Escaped(std::string_view bytes);

}  // namespace terminal::vt
