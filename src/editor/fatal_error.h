// The fatal error report: its line, the places of the failing operations,
// and the key prompt of the exit step.
#pragma once

#include <string>

#include "errors/program_error.h"

namespace editor {

// The code module's name as the report shows it: eight characters.
inline constexpr char kModuleName[] = "FORM1   ";

// "HHHH:HHHH": where the module lies, and the failing operation in it.
std::string PlaceAddress(errors::Place place, int line);

// The error's text, " in ", "module ", the module name, " at address ",
// the place.
std::string ReportText(const errors::ProgramError& error);

// The report as the console gets it: CR LF, ReportText, CR LF.
std::string ReportLine(const errors::ProgramError& error);

inline constexpr char kKeyPrompt[] = "\r\nPress any key to return to system";

// The short pause before the prompt's wait: a fixed count of empty steps,
// which the compiler must not remove.
void BusyPause();

}  // namespace editor
