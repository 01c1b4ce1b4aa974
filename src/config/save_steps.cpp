#include "config/save_steps.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "platform/system_call.h"

namespace config {
namespace {

using errors::Place;
using platform::RetryOnEintr;

// Filesystems without preallocation still take the write itself. A file
// size limit is the write's to meet too: tmpfs refuses the reservation
// past it already, ext4 does not, and either way the report should name
// the line that crossed it.
constexpr int kLeftToTheWrite[] = {EOPNOTSUPP, ENOSYS, EFBIG};

std::uint8_t LineAt(const SaveImage& image, std::size_t offset) {
  const auto end =
      std::upper_bound(image.line_ends.begin(), image.line_ends.end(), offset);
  return static_cast<std::uint8_t>(
      std::min<std::size_t>(end - image.line_ends.begin(), kFieldCount - 1) +
      1);
}

}  // namespace

void ThrowErrno(int err, errors::Place place, std::uint8_t line) {
  throw errors::ProgramError{errors::ErrorNumberFromErrno(err), place, line,
                             errors::Cause::System, err};
}

void ThrowFailure(const Failure& failure) {
  ThrowErrno(failure.err, failure.place, failure.line);
}

std::optional<Failure> Reserve(int fd, std::size_t size) {
  if (RetryOnEintr([&] {
        return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0,
                           static_cast<off_t>(size));
      }) != 0 &&
      std::find(std::begin(kLeftToTheWrite), std::end(kLeftToTheWrite),
                errno) == std::end(kLeftToTheWrite)) {
    return Failure{errno, Place::SaveReserve};
  }
  return std::nullopt;
}

// A reader meanwhile may see the write half copied: only a file that no
// reader can find by its name yet, or a save in place that has no other
// way, is written like this.
int WriteAt(int fd, std::string_view bytes, std::size_t& failed_at) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = RetryOnEintr([&] {
      return ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                      static_cast<off_t>(done));
    });
    if (put <= 0) {
      failed_at = done;
      // A write that takes nothing without an error has no room left.
      return put == 0 ? ENOSPC : errno;
    }
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

std::optional<Failure> WriteImage(int fd, const SaveImage& image) {
  std::size_t failed_at = 0;
  if (const int err = WriteAt(fd, image.bytes, failed_at)) {
    return Failure{err, Place::SaveWrite, LineAt(image, failed_at)};
  }
  return std::nullopt;
}

std::optional<Failure> SyncFile(int fd) {
  if (RetryOnEintr([&] { return ::fsync(fd); }) != 0) {
    return Failure{errno, Place::SaveSync};
  }
  return std::nullopt;
}

std::optional<Failure> ReadAt(int fd, std::string& bytes, std::size_t size) {
  bytes.resize(size);
  std::size_t done = 0;
  std::optional<Failure> failure;
  while (done < size) {
    const ssize_t got = RetryOnEintr([&] {
      return ::pread(fd, bytes.data() + done, size - done,
                     static_cast<off_t>(done));
    });
    if (got < 0) failure = Failure{errno, Place::SaveBackup};
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return failure;
}

}  // namespace config
