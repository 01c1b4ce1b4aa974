#include "editor/init_command.h"

#include <cstring>
#include <string>

#include "config/board_directory.h"
#include "config/default_config.h"
#include "editor/board_file.h"
#include "editor/board_path.h"
#include "editor/diagnostic.h"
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
  const config::Creation creation =
      CreateBoardFile(place.file, config::DefaultConfigBytes(), line.wait);
  if (creation.outcome != config::Creation::Outcome::Created &&
      place.directory) {
    config::RemoveBoardDirectory(*place.directory);
  }
  const std::string named = Quoted(place.file, utf8);
  switch (creation.outcome) {
    case config::Creation::Outcome::Created:
      return kExitSuccess;
    case config::Creation::Outcome::Exists:
      Complain(named + " is there already; --init never overwrites a file");
      return kExitAlreadyThere;
    case config::Creation::Outcome::Link:
      Complain(named + " is a symbolic link; --init never writes through one");
      return kExitAlreadyThere;
    case config::Creation::Outcome::Failed:
      break;
  }
  Complain("cannot create " + named + ": " + std::strerror(creation.err));
  return kExitError;
}

}  // namespace editor
