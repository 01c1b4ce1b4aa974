#include "config/board_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_call.h"

namespace config {
namespace {

using platform::RetryOnEintr;

// The directory that holds path's last component; "a/b/" is in "a".
std::string ParentOf(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int MakeBoardDirectory(const std::string& path) {
  if (RetryOnEintr([&] { return ::mkdir(path.c_str(), 0777); }) != 0) {
    return errno;
  }
  const int parent = RetryOnEintr([&] {
    return ::open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  int err = parent < 0 ? errno : 0;
  if (parent >= 0) {
    if (RetryOnEintr([&] { return ::fsync(parent); }) != 0) err = errno;
    ::close(parent);
  }
  if (err != 0) RemoveBoardDirectory(path);
  return err;
}

void RemoveBoardDirectory(const std::string& path) { ::rmdir(path.c_str()); }

}  // namespace config
