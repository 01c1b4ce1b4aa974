// Where a PATH on the command line leads: the one place that looks at the
// file system before a command opens the file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editor/command_line.h"

namespace editor {

// The CALLBACK.CFG that path names: a directory's CALLBACK.CFG, else path
// itself; without path, CALLBACK.CFG in the current directory. Looks only
// at whether path is a directory; the command reports any other fault.
std::string ConfigPathFor(const std::optional<std::string>& path);

// ConfigPathFor of each PATH on the line, in their order; of none, the one
// in the current directory.
std::vector<std::string> ConfigPathsFor(const CommandLine& line);

// Where --init puts the new file.
struct InitPlace {
  // A board directory to make first, its parent there already; nullopt
  // where the file goes into one that is there.
  std::optional<std::string> directory;
  std::string file;

  friend bool operator==(const InitPlace&, const InitPlace&) = default;
};

// As ConfigPathFor, but a path that is not there at all (no file, no link)
// names a new board directory, as "git init DIR" does, unless its last
// component ends in ".CFG" in any case, which names the file itself.
InitPlace InitPlaceFor(const std::optional<std::string>& path);

}  // namespace editor
