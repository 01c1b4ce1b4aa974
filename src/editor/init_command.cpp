#include "editor/init_command.h"

#include <cstring>
#include <string>

#include "config/board_directory.h"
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
  const bool utf8 = LocaleIsUtf8();
  const InitPlace place = InitPlaceFor(line.path);
  if (place.directory) {
    if (const int err = config::MakeBoardDirectory(*place.directory)) {
      Complain("cannot create the directory " + Quoted(*place.directory, utf8) +
               ": " + std::strerror(err));
      return kExitError;
    }
  }
  // A file that cannot be made is reported as a save's create that fails;
  // a directory made for it goes again.
  bool made = false;
  const int status = ReportingErrors(place.file, [&] {
    const config::Creation creation =
        config::CreateConfigFile(place.file, config::DefaultConfigImage());
    const std::string named = Quoted(place.file, utf8);
    switch (creation) {
      case config::Creation::Created:
        made = true;
        return kExitSuccess;
      case config::Creation::Exists:
        Complain(named + " exists already; --init never overwrites a file");
        return kExitAlreadyThere;
      case config::Creation::Link:
        break;
    }
    Complain(named + " is a symbolic link; --init never writes through one");
    return kExitAlreadyThere;
  });
  if (!made && place.directory) config::RemoveBoardDirectory(*place.directory);
  return status;
}

}  // namespace editor
