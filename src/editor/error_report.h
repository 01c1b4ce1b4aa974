// The fatal error report as the user meets it: the report line on standard
// output, the key prompt on a console, and the run's exit status.
#pragma once

#include <string_view>

#include "errors/program_error.h"
#include "terminal/tty.h"

namespace editor {

// Whether standard input and standard output are the terminal itself.
struct Console {
  bool input;
  bool output;
};

Console CheckConsole();

// Writes the report for error, met on the file at path, and returns the
// exit status. tty: the terminal the form was shown on, which gets its modes
// back first without its screen being touched, or nullptr.
int ReportFatalError(const errors::ProgramError& error, std::string_view path,
                     terminal::Tty* tty, Console console);

}  // namespace editor
