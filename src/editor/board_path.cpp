#include "editor/board_path.h"

#include <sys/stat.h>

#include "config/config_file.h"

namespace editor {

std::string ConfigPathFor(const std::optional<std::string>& path) {
  if (!path) return config::kFileName;
  struct stat info {};
  if (::stat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    const bool ends_in_slash = path->ends_with('/');
    return *path + (ends_in_slash ? "" : "/") + config::kFileName;
  }
  return *path;
}

}  // namespace editor
