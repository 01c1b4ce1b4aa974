#include "editor/check_command.h"

#include <cstdint>

#include "config/config_file.h"
#include "editor/board_path.h"
#include "editor/command_output.h"
#include "editor/diagnostic.h"
#include "editor/error_report.h"
#include "editor/exit_status.h"
#include "errors/program_error.h"

namespace editor {

std::string CheckListing(std::string_view path, const config::FileCheck& check,
                         bool utf8) {
  const std::string spelt_path = Spelt(path, utf8);
  std::string listing;
  for (const config::Finding& finding : check.findings) {
    listing += spelt_path;
    listing += ':';
    listing += std::to_string(finding.line);
    listing += ": ";
    listing += Spelt(finding.message, utf8);
    listing += '\n';
  }
  return listing;
}

CheckOutcome RunCheck(const std::string& path) {
  const Console console = CheckConsole();
  config::FileCheck check;
  try {
    check = config::CheckFile(config::ReadWholeFile(path));
  } catch (const errors::ProgramError& error) {
    return {"", ReportFatalError(error, path, nullptr, console)};
  }
  if (check.past_end_item != 0) {
    const errors::ProgramError past_end{
        errors::kInputPastEnd, errors::Place::LoadRead,
        static_cast<std::uint8_t>(check.past_end_item), errors::Cause::PastEnd};
    return {"", ReportFatalError(past_end, path, nullptr, console,
                                 config::PastEndCause(check))};
  }
  return {CheckListing(path, check, LocaleIsUtf8()),
          check.findings.empty() ? kExitNothingFound : kExitFound};
}

int CheckCommand(const CommandLine& line) {
  int status = kExitSuccess;
  for (const std::string& path : ConfigPathsFor(line)) {
    const CheckOutcome outcome = RunCheck(path);
    status = WorstExit(status, PrintOut(outcome.listing) == kExitSuccess
                                   ? outcome.exit_code
                                   : kExitError);
  }
  return status;
}

}  // namespace editor
