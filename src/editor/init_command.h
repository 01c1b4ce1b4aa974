// --init: a new CALLBACK.CFG of the default values, for a new board, in a
// new board directory where PATH is not there yet.
#pragma once

#include "editor/command_line.h"

namespace editor {

// --init's status when a file or a link is there already, left as it is.
inline constexpr int kExitAlreadyThere = 1;

// Creates the file PATH names, and first the board directory it names, if
// any (InitPlaceFor). Returns the exit status: kExitSuccess when made;
// kExitAlreadyThere; kExitError when it cannot be made, and then neither
// the file nor the directory is left behind.
int InitCommand(const CommandLine& line);

}  // namespace editor
