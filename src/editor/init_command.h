// --init: a new CALLBACK.CFG of the default values, for a new board.
#pragma once

#include "editor/command_line.h"

namespace editor {

// --init's status when a file or a link is there already, left as it is.
inline constexpr int kExitAlreadyThere = 1;

// Creates the file PATH names. Returns the exit status: kExitSuccess when
// made; kExitAlreadyThere; kExitError when it cannot be made.
int InitCommand(const CommandLine& line);

}  // namespace editor
