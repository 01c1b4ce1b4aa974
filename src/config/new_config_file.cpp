#include "config/new_config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_call.h"

namespace config {
namespace {

using platform::RetryOnEintr;

// 0 or the errno of the first failing step.
int WriteAndSync(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put =
        RetryOnEintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
    // A write that takes nothing without an error has no room left.
    if (put <= 0) return put == 0 ? ENOSPC : errno;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return RetryOnEintr([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
}

// The new name is durable only once the directory that holds it is.
int SyncDirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                             : path.substr(0, slash);
  const int fd = RetryOnEintr([&] {
    return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (fd < 0) return errno;
  const int err = RetryOnEintr([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

}  // namespace

Creation CreateConfigFile(const std::string& path, std::string_view bytes) {
  // O_EXCL fails on any name that is there, a symbolic link included,
  // wherever it leads; O_NOFOLLOW says so for the link as well.
  const int fd = RetryOnEintr([&] {
    return ::open(
        path.c_str(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  });
  if (fd < 0) {
    const int err = errno;
    struct stat there {};
    if (err == EEXIST && ::lstat(path.c_str(), &there) == 0) {
      return {S_ISLNK(there.st_mode) ? Creation::Outcome::Link
                                     : Creation::Outcome::Exists};
    }
    return {Creation::Outcome::Failed, err};
  }
  struct stat made {};
  ::fstat(fd, &made);
  int err = WriteAndSync(fd, bytes);
  if (err == 0) err = SyncDirectoryOf(path);
  // Linux has released the descriptor even when close fails with EINTR.
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err != 0) {
    // Unless another file has taken the name since.
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == made.st_dev &&
        named.st_ino == made.st_ino) {
      ::unlink(path.c_str());
    }
    return {Creation::Outcome::Failed, err};
  }
  return {Creation::Outcome::Created};
}

}  // namespace config
