#include "editor/init_command.h"

#include <string>

#include "config/default_config.h"
#include "config/new_config_file.h"
#include "editor/board_path.h"
#include "editor/diagnostic.h"
#include "editor/error_report.h"
#include "editor/exit_status.h"
#include "terminal/tty.h"

namespace editor {

int InitCommand(const CommandLine& line) {
  // As for a save: Ctrl+C cannot leave half a file.
  terminal::IgnoreInterruptKeys();
  const std::string path = ConfigPathFor(line.path);
  // A file that cannot be made is reported as a save's create that fails.
  return ReportingErrors(path, [&] {
    const config::Creation creation =
        config::CreateConfigFile(path, config::DefaultConfigImage());
    const std::string named = Quoted(path, LocaleIsUtf8());
    switch (creation) {
      case config::Creation::Created:
        return kExitSuccess;
      case config::Creation::Exists:
        Complain(named + " exists already; --init writes over no file");
        return kExitAlreadyThere;
      case config::Creation::Link:
        break;
    }
    Complain(named + " is a symbolic link; --init writes through none");
    return kExitAlreadyThere;
  });
}

}  // namespace editor
