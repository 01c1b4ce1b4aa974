// The fatal error report as the user meets it: the report line on standard
// output, the key prompt on a console, the run's exit status, and then on
// standard error the line that says why.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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

// The line after the report, as Complain writes it: the file and the
// cause, the system's reason or the rule that refused the operation, with
// control bytes in them spelt out. past_end_cause: for a load that ran out of
// data, why, as the file's check tells it; empty where it could not.
std::string CauseLine(const errors::ProgramError& error, std::string_view path,
                      bool utf8, std::string_view past_end_cause);

// Writes the report for error, met on the file at path, and returns the
// exit status. tty: the terminal the form was shown on, which gets its modes
// back first without its screen being touched, or nullptr. past_end_cause:
// for a load that ran out of data, why, where the caller has checked the
// file already; without it the file is read again to tell.
int ReportFatalError(
    const errors::ProgramError& error, std::string_view path,
    terminal::Tty* tty, Console console,
    const std::optional<std::string>& past_end_cause = std::nullopt);

// Where a command without the form reports a ProgramError.
enum class ReportTo : std::uint8_t {
  // The report line and the cause line on standard error, and no key
  // waited for: a script reads standard output as data only.
  StandardError,
  // As the form reports it (ReportFatalError), for a command a person
  // answers line by line.
  Console,
};

// A command without the form on the file at path: its exit status, or for
// a ProgramError it throws kExitError, once the report is written.
int ReportingErrors(std::string_view path, const std::function<int()>& command,
                    ReportTo report_to = ReportTo::StandardError);

}  // namespace editor
