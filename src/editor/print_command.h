// --print, --print --json and --get: the settings read out of the file,
// which is opened for reading only and not locked; no terminal is needed.
#pragma once

#include <string_view>

#include "editor/command_line.h"

namespace editor {

// Every setting; json: as one JSON object. Returns the exit status.
int PrintSettings(const Options& options, bool json);

// The value of the setting name stands for, and a newline. An unknown name
// is refused before the file is opened.
int GetSetting(const Options& options, std::string_view name);

}  // namespace editor
