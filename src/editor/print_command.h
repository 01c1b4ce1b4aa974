// --print, --print --json and --get: the settings read out of the file,
// which is opened for reading only and not locked; no terminal is needed.
#pragma once

#include "editor/command_line.h"

namespace editor {

// Every setting; with --json as one JSON object. Returns the exit status.
int PrintCommand(const CommandLine& line);

// The value of the setting line.name stands for, and a newline. An unknown
// name is refused before the file is opened.
int GetCommand(const CommandLine& line);

}  // namespace editor
