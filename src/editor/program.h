// One run of the editor, from start-up to the exit step.
#pragma once

namespace editor {

struct RunOutcome {
  int exit_code;  // 0 after a normal end, 255 after an error
  int signal;     // a terminating signal that ended the run, else 0
};

// Start-up, the load, the form and the event loop, and the exit step.
RunOutcome Run();

// Ends the run normally; never returns. Called right after SaveConfig.
[[noreturn]] void EndProgram();

}  // namespace editor
