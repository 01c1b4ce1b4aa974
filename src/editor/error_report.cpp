#include "editor/error_report.h"

#include <unistd.h>

#include "editor/command_line.h"
#include "editor/fatal_error.h"
#include "platform/system_call.h"

namespace editor {

Console CheckConsole() {
  return {terminal::IsTerminal(STDIN_FILENO),
          terminal::IsTerminal(STDOUT_FILENO)};
}

int ReportFatalError(const errors::ProgramError& error,
                     std::string_view /*path*/, terminal::Tty* tty,
                     Console console) {
  // The form stays on screen; only the modes are given back, so that the
  // report is written in the terminal's own colours and the prompt's key is
  // not a mouse report.
  if (tty != nullptr) tty->Leave();
  platform::WriteAll(STDOUT_FILENO, ReportLine(error));
  if (console.input && console.output) {
    platform::WriteAll(STDOUT_FILENO, kKeyPrompt);
    BusyPause();
    terminal::WaitForOneKey(STDIN_FILENO);
    platform::WriteAll(STDOUT_FILENO, "\r\n");
  }
  return kExitError;
}

}  // namespace editor
