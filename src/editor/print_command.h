// --print, --print --json and --get: the settings read out of the file,
// which is opened for reading only and not locked; no terminal is needed.
// Each takes several PATHs (but --json one): every line then begins with
// its file's name and a colon, and the status is the worst of them.
#pragma once

#include "editor/command_line.h"

namespace editor {

// The status when a value was left out, since the locale's character set
// cannot show it; the other values are printed.
inline constexpr int kExitLeftOut = 1;

// Every setting; with --json as one JSON object. Returns the exit status.
int PrintCommand(const CommandLine& line);

// The value of the setting line.name stands for, and a newline. An unknown
// name is refused before the file is opened.
int GetCommand(const CommandLine& line);

}  // namespace editor
