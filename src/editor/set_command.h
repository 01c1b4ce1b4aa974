// --set NAME=VALUE...: the settings changed without the form, written as
// Escape would write them had each value been typed into its field.
#pragma once

#include "editor/command_line.h"

namespace editor {

// Checks every assignment before the file is opened; then loads it for
// editing (locked, refused early when it could not be saved) and saves it
// once. Returns the exit status.
int SetCommand(const CommandLine& line);

}  // namespace editor
