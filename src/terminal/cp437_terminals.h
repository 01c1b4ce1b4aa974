// The terminals that TERM names as clients of bulletin boards, which show
// code page 437 themselves and have none of xterm's modes.
#pragma once

#include <string_view>

namespace terminal {

// Whether TERM names a client of bulletin boards that shows code page 437
// itself.
bool NamesCp437Terminal(std::string_view term);

}  // namespace terminal
