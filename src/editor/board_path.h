// Where a PATH on the command line leads: the one place that looks at the
// file system before a command opens the file.
#pragma once

#include <optional>
#include <string>

namespace editor {

// The CALLBACK.CFG that path names: a directory's CALLBACK.CFG, else path
// itself; without path, CALLBACK.CFG in the current directory. Looks only
// at whether path is a directory; the command reports any other fault.
std::string ConfigPathFor(const std::optional<std::string>& path);

}  // namespace editor
