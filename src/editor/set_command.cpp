/*
 * Changes settings without showing a form. ReadAssignments judges the whole argument list first,
 * and its result reaches the file only if it carries no error. The loaded record then supplies the
 * text of each field that was not assigned, so one save writes a complete set.
 */
#include "editor/set_command.h"

#include "config/config_file.h"
#include "editor/command_output.h"
#include "editor/diagnostic.h"
#include "editor/error_report.h"
#include "editor/setting_value.h"
#include "terminal/output_options.h"
#include "terminal/tty.h"

namespace editor {

int SetSettings(const Options& options,
                std::span<const std::string> assignments) {
  const bool utf8 = LocaleIsUtf8();
  const Assignments assigned = ReadAssignments(
      assignments, terminal::CodesetCharset(terminal::LocaleCodeset()), utf8);
  if (!assigned.error.empty()) {
    Complain(assigned.error);
    return kExitUsage;
  }
  // As in the form: Ctrl+C cannot cut the save short.
  terminal::IgnoreInterruptKeys();
  const Console console = CheckConsole();
  try {
    // Constructed inside the try, so that a ProgramError from opening, loading or saving ends in
    // the same report and exit status.
    config::ConfigFile file(options.config_path);
    const config::ConfigRecord loaded = file.Load();
    file.SaveConfig(AssignedTexts(loaded, assigned));
    return kExitSaved;
  } catch (const errors::ProgramError& error) {
    return ReportFatalError(error, options.config_path, nullptr, console);
  }
}

}  // namespace editor
