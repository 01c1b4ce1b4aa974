/*
 * Works out the escape sequence that takes the terminal from one pen to another, and what a PC
 * attribute looks like without colour. One chooser weighs sending just the changed parameters
 * against a reset followed by the whole pen, and both the size query and the writer go through it,
 * so a measured cost is the cost of the bytes then appended. The byte counts are arithmetic on the
 * parameters' digits, and have to change together with the code that writes them.
 */
#include "terminal/pen.h"

#include <array>
#include <bit>

#include "terminal/sequence_buffer.h"

namespace terminal {
namespace {

// How light each PC colour looks (Rec. 601 luma of the VGA palette).
constexpr std::array<int, 16> kLuma = {0,  19,  100, 119, 51,  70,  101, 170,
                                       85, 104, 185, 205, 136, 155, 236, 255};

bool HasHue(int colour) {
  return colour != 0 && colour != 7 && colour != 8 && colour != 15;
}

// PC colours have red and blue swapped against ANSI.
int Ansi(int pc) {
  // Bits 0 and 2 trade places, green and brightness stay: PC 1 becomes ANSI 4, and PC 9 becomes
  // 12, so foreground 94.
  return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8);
}

int ForegroundCode(int pc) {
  const int ansi = Ansi(pc);
  return ansi < 8 ? 30 + ansi : 90 + ansi - 8;
}

int BackgroundCode(int pc) {
  const int ansi = Ansi(pc);
  return ansi < 8 ? 40 + ansi : 100 + ansi - 8;
}

// Measured before it is built, since pens are compared by it all the time.
struct SgrChoice {
  std::size_t size = 0;  // 0: nothing to send
  bool whole = false;    // a reset (an empty first parameter), then all
};

SgrChoice ChooseColourSgr(std::uint16_t from, std::uint16_t to) {
  if (from == to) return {};
  if (to == kDefaultColours) return {3, true};  // CSI m
  const int background = (to >> 4) & 0x0F;
  const std::size_t background_size = background >= 8 ? 3 : 2;
  // CSI, the final m, each parameter and the separators between them.
  const std::size_t whole =
      3 + 2 + 1 + background_size + (from != kDefaultColours ? 1 : 0);
  if (from == kUnknownPen || from == kDefaultColours) return {whole, true};
  // Two bytes for CSI, then each parameter with the separator or final m after it. From 0x07 to
  // 0x1F both parts change: 2 + 3 + 3 = 8, as in CSI 97;44m.
  std::size_t step = 2;
  if ((from & 0x0F) != (to & 0x0F)) step += 3;
  if (((from >> 4) & 0x0F) != background) step += background_size + 1;
  return step <= whole ? SgrChoice{step, false} : SgrChoice{whole, true};
}

// The monochrome bits and their SGR codes, on and off.
constexpr struct {
  std::uint16_t bit;
  int on;
  int off;
} kMonochromeCodes[] = {
    {kBold, 1, 22},
    {kUnderline, 4, 24},
    {kReverseVideo, 7, 27},
};

// kDefaultColours is a marker, not a set of bits, so it has to be read as none set.
std::uint16_t Bits(std::uint16_t pen) {
  return pen == kDefaultColours ? 0 : pen;
}

SgrChoice ChooseMonochromeSgr(std::uint16_t from, std::uint16_t to) {
  if (from == to) return {};
  if (to == kDefaultColours) return {3, true};
  const std::size_t on = static_cast<std::size_t>(std::popcount(Bits(to)));
  const std::size_t whole = 2 + 2 * on + (from != kDefaultColours ? 1 : 0);
  if (from == kUnknownPen || from == kDefaultColours) return {whole, true};
  std::size_t step = 2;
  for (const auto& code : kMonochromeCodes) {
    if ((Bits(from) & code.bit) == (Bits(to) & code.bit)) continue;
    // On codes have one digit and off codes two. From bold, underline and reverse to bold alone,
    // two offs cost 2 + 3 + 3 = 8, while the reset form CSI ;1m costs 5 and wins.
    step += (Bits(to) & code.bit) != 0 ? 2 : 3;
  }
  return step <= whole ? SgrChoice{step, false} : SgrChoice{whole, true};
}

SgrChoice ChooseSgr(std::uint16_t from, std::uint16_t to, bool colour) {
  return colour ? ChooseColourSgr(from, to) : ChooseMonochromeSgr(from, to);
}

}  // namespace

std::uint16_t MonochromeLook(std::uint16_t attr) {
  if (attr > 0xFF) return kDefaultColours;
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x0F;
  std::uint16_t look = 0;
  if (kLuma[foreground] > kLuma[background]) look |= kReverseVideo;
  if (HasHue(foreground)) look |= kUnderline;
  if (foreground >= 8) look |= kBold;
  // Plain has one value only, so equal looks compare equal. 0x1F gives bold reverse video, 0x70
  // gives kDefaultColours.
  return look == 0 ? kDefaultColours : look;
}

int Background(std::uint16_t attr) {
  return attr == kDefaultColours ? kDefaultColour : (attr >> 4) & 0x0F;
}

std::size_t SgrSize(std::uint16_t from, std::uint16_t to, bool colour) {
  return ChooseSgr(from, to, colour).size;
}

void AppendSgr(std::string& out, std::uint16_t from, std::uint16_t to,
               bool colour) {
  const SgrChoice choice = ChooseSgr(from, to, colour);
  if (choice.size == 0) return;
  SequenceBuffer sequence("\x1b[");
  // The default pen has no colour numbers to send, so the bare reset must leave before the code
  // below reads its bits.
  if (to == kDefaultColours) {
    sequence.Append("m");
    out.append(sequence.view());
    return;
  }
  // The reset.
  if (choice.whole && from != kDefaultColours) sequence.Append(";");
  // Stays true after the reset's semicolon, which already separates the empty parameter from the
  // first code.
  bool first = true;
  const auto add = [&](int code) {
    if (!first) sequence.Append(";");
    first = false;
    sequence.AppendNumber(code);
  };
  const bool all = choice.whole;
  if (colour) {
    if (all || (from & 0x0F) != (to & 0x0F)) add(ForegroundCode(to & 0x0F));
    if (all || ((from >> 4) & 0x0F) != ((to >> 4) & 0x0F)) {
      add(BackgroundCode((to >> 4) & 0x0F));
    }
  } else {
    for (const auto& code : kMonochromeCodes) {
      const bool wanted = (Bits(to) & code.bit) != 0;
      if (all ? wanted : wanted != ((Bits(from) & code.bit) != 0)) {
        add(wanted ? code.on : code.off);
      }
    }
  }
  sequence.Append("m");
  out.append(sequence.view());
}

}  // namespace terminal
