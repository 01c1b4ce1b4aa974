#include "editor/init_command.h"

#include <cstring>
#include <string>

#include "config/default_config.h"
#include "config/new_config_file.h"
#include "editor/board_path.h"
#include "editor/diagnostic.h"
#include "editor/exit_status.h"
#include "terminal/tty.h"

namespace editor {

int InitCommand(const CommandLine& line) {
  // As for a save: Ctrl+C cannot leave half a file.
  terminal::IgnoreInterruptKeys();
  const std::string path = ConfigPathFor(line.path);
  const config::Creation creation =
      config::CreateConfigFile(path, config::DefaultConfigBytes());
  const std::string named = Quoted(path, LocaleIsUtf8());
  switch (creation.outcome) {
    case config::Creation::Outcome::Created:
      return kExitSuccess;
    case config::Creation::Outcome::Exists:
      Complain(named + " exists already; --init writes over no file");
      return kExitAlreadyThere;
    case config::Creation::Outcome::Link:
      Complain(named + " is a symbolic link; --init writes through none");
      return kExitAlreadyThere;
    case config::Creation::Outcome::Failed:
      break;
  }
  Complain("cannot create " + named + ": " + std::strerror(creation.err));
  return kExitError;
}

}  // namespace editor
