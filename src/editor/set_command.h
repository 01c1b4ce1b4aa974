// --set NAME=VALUE...: the settings changed without the form, written as
// Escape would write them had each value been typed into its field.
#pragma once

#include <span>
#include <string>

#include "editor/command_line.h"

namespace editor {

// Checks every assignment before the file is opened; then loads it for
// editing (locked, refused early when it could not be saved) and saves it
// once. Returns the exit status.
int SetSettings(const Options& options,
                std::span<const std::string> assignments);

}  // namespace editor
