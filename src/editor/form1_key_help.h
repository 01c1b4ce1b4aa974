// The keys F1 lists over Form1: one list for the form, one for the form
// viewed read only.
#pragma once

#include <cstdint>
#include <span>

#include "forms/key_help.h"

namespace editor {

// Escape and F10 come first, since the way out is what a sysop looks for.
std::span<const forms::KeyHelpRow> Form1KeyHelp(bool view);

// The panel's colours: the title's and the hint's, bright white on blue.
inline constexpr std::uint16_t kKeyHelpColours = 0x1F;

}  // namespace editor
