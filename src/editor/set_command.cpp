#include "editor/set_command.h"

#include "config/config_file.h"
#include "editor/board_path.h"
#include "editor/diagnostic.h"
#include "editor/error_report.h"
#include "editor/exit_status.h"
#include "editor/setting_value.h"
#include "terminal/output_options.h"
#include "terminal/tty.h"

namespace editor {

int SetCommand(const CommandLine& line) {
  const bool utf8 = LocaleIsUtf8();
  const Assignments assigned = ReadAssignments(
      line.assignments, terminal::CodesetCharset(terminal::LocaleCodeset()),
      utf8);
  if (!assigned.error.empty()) {
    Complain(assigned.error);
    return kExitUsage;
  }
  // As in the form: Ctrl+C cannot cut the save short.
  terminal::IgnoreInterruptKeys();
  const std::string path = ConfigPathFor(line.path);
  return ReportingErrors(path, [&] {
    config::ConfigFile file(path);
    const config::ConfigRecord loaded = file.Load();
    file.SaveConfig(AssignedTexts(loaded, assigned));
    return kExitSuccess;
  });
}

}  // namespace editor
