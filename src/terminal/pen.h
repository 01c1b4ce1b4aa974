// Pens: the colours (or, without colour, the attributes) the terminal draws
// in, and the shortest SGR from one pen to another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "terminal/cell_grid.h"

namespace terminal {

// A pen is a cell attribute, kDefaultColours, or kUnknownPen when nothing
// is known (at start, after another program wrote).
inline constexpr std::uint16_t kUnknownPen = 0xFFFF;

// Without colour, attributes are these bits of the same 16: reverse video
// and underline where a colour's background is, since a blank shows them;
// bold where its foreground is, since a blank does not. No bit set is
// kDefaultColours.
inline constexpr std::uint16_t kBold = 0x01;
inline constexpr std::uint16_t kReverseVideo = 0x10;
inline constexpr std::uint16_t kUnderline = 0x20;

// How a PC attribute is drawn without colour: light on dark in reverse
// video, a foreground with a hue underlined, a bright one bold. On the
// form: background and labels plain, fields underlined, the selection in
// reverse video, the title and hint lines in bold reverse video, and the
// mouse pointer cell the opposite of what it covers.
std::uint16_t MonochromeLook(std::uint16_t attr);

// The terminal's own colour as a colour index, beside PC colours 0 to 15.
inline constexpr int kDefaultColour = 16;

int Background(std::uint16_t attr);

// Bytes of the shortest SGR from one pen to another: only the parts that
// change, or a reset and the whole pen when that is shorter or the pen is
// unknown. 0 when nothing is to be sent.
std::size_t SgrSize(std::uint16_t from, std::uint16_t to, bool colour);
void AppendSgr(std::string& out, std::uint16_t from, std::uint16_t to,
               bool colour);

}  // namespace terminal
