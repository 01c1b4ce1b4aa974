// --init: a new CALLBACK.CFG of the default values, for a new board.
#pragma once

#include "editor/command_line.h"

namespace editor {

// Creates options.config_path. Returns the exit status: kExitSaved when
// made; kExitAlreadyThere when a file or a link is there, which is
// left as it is; kExitError when it cannot be made.
int InitConfig(const Options& options);

}  // namespace editor
