#include "editor/board_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "config/config_file.h"

namespace editor {
namespace {

std::string InDirectory(const std::string& directory) {
  const bool ends_in_slash = directory.ends_with('/');
  return directory + (ends_in_slash ? "" : "/") + config::kFileName;
}

// Whether the last component ends in ".CFG", in any case; "new.cfg/" is
// a directory.
bool NamesAFile(std::string_view path) {
  constexpr std::string_view kSuffix = ".cfg";
  if (path.size() < kSuffix.size()) return false;
  const std::string_view tail = path.substr(path.size() - kSuffix.size());
  return std::equal(
      tail.begin(), tail.end(), kSuffix.begin(), [](char given, char suffix) {
        return (given >= 'A' && given <= 'Z' ? given | 0x20 : given) == suffix;
      });
}

}  // namespace

std::string ConfigPathFor(const std::optional<std::string>& path) {
  if (!path) return config::kFileName;
  struct stat info {};
  if (::stat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return InDirectory(*path);
  }
  return *path;
}

std::vector<std::string> ConfigPathsFor(const CommandLine& line) {
  std::vector<std::string> paths = {ConfigPathFor(line.path)};
  for (const std::string& path : line.more_paths) {
    paths.push_back(ConfigPathFor(path));
  }
  return paths;
}

InitPlace InitPlaceFor(const std::optional<std::string>& path) {
  struct stat info {};
  const bool nothing_there = path && !path->empty() &&
                             ::lstat(path->c_str(), &info) != 0 &&
                             errno == ENOENT;
  if (nothing_there && !NamesAFile(*path)) {
    return {*path, InDirectory(*path)};
  }
  return {std::nullopt, ConfigPathFor(path)};
}

}  // namespace editor
