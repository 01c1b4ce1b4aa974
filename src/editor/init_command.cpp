#include "editor/init_command.h"

#include <string>

#include "config/default_config.h"
#include "config/new_config_file.h"
#include "editor/command_output.h"
#include "editor/diagnostic.h"
#include "editor/error_report.h"
#include "terminal/tty.h"

namespace editor {

int InitConfig(const Options& options) {
  // As for a save: Ctrl+C cannot leave half a file.
  terminal::IgnoreInterruptKeys();
  const Console console = CheckConsole();
  const std::string& path = options.config_path;
  config::Creation creation{};
  try {
    creation = config::CreateConfigFile(path, config::DefaultConfigImage());
  } catch (const errors::ProgramError& error) {
    // Reported as a save's create that fails.
    return ReportFatalError(error, path, nullptr, console);
  }
  const std::string named = Quoted(path, LocaleIsUtf8());
  switch (creation) {
    case config::Creation::Created:
      return kExitSaved;
    case config::Creation::Exists:
      Complain(named + " exists already; --init writes over no file");
      return kExitAlreadyThere;
    case config::Creation::Link:
      break;
  }
  Complain(named + " is a symbolic link; --init writes through none");
  return kExitAlreadyThere;
}

}  // namespace editor
