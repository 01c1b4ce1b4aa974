// One run of the editor, from start-up to the exit step.
#pragma once

#include "editor/command_line.h"

namespace editor {

struct RunOutcome {
  int exit_code;  // kExitSaved, kExitLeftWithoutSaving or kExitError
  int signal;     // a terminating signal that ended the run, else 0
};

// Start-up, the load of options.config_path, the form and the event loop,
// and the exit step.
RunOutcome Run(const Options& options);

// Ends the run normally; never returns. Called right after SaveConfig.
[[noreturn]] void EndProgram();

}  // namespace editor
