// One run of the editor, from start-up to the exit step: the form, and the
// form read only.
#pragma once

#include <string>

#include "editor/command_line.h"

namespace editor {

struct RunOutcome {
  int exit_code;  // kExitSuccess, kExitLeftWithoutSaving or kExitError
  int signal;     // a terminating signal that ended the run, else 0
};

// Start-up, the load of config_path, the form (read only with view) and the
// event loop, and the exit step.
RunOutcome Run(const std::string& config_path, bool view);

// The form on PATH's file, and --view. A run that a signal ended ends the
// process by that signal, once every guard of the run has given its
// resource back; otherwise returns the exit status.
int EditCommand(const CommandLine& line);
int ViewCommand(const CommandLine& line);

// Ends the run normally; never returns. Called right after SaveConfig.
[[noreturn]] void EndProgram();

}  // namespace editor
