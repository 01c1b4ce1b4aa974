// What one run of the program does: the command the parsed command line
// asks for, each a function of it that returns the exit status.
#pragma once

#include "editor/command_line.h"

namespace editor {

// The command for line.action, run. Only main calls it.
int RunCommand(const CommandLine& line);

}  // namespace editor
