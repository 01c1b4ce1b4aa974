#include "config/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_writer.h"
#include "config/item_reader.h"
#include "errors/program_error.h"

namespace config {
namespace {

using errors::Place;
using errors::ProgramError;

constexpr std::size_t kReadBufferSize = 128 * 1024;

// Page-aligned, as the kernel copies into such a buffer at full speed; one
// that starts just past a page boundary can make each read several times
// slower.
struct alignas(4096) ReadBuffer {
  char bytes[kReadBufferSize];
};

// O_NONBLOCK so that a FIFO of that name cannot hang the open; fstat then
// turns it away. A regular file ignores the flag.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Errno values that mean the directory refuses a new file, as opposed to
// any other reason a create fails.
constexpr int kCreateRefusals[] = {EACCES, EPERM, EROFS};

// Filesystems without preallocation still take the write itself.
constexpr int kNoPreallocation[] = {EOPNOTSUPP, ENOSYS};

template <std::size_t N>
bool IsOneOf(int err, const int (&values)[N]) {
  return std::find(std::begin(values), std::end(values), err) !=
         std::end(values);
}

template <typename Call>
auto RetryOnEintr(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

[[noreturn]] void Throw(int number, Place place, std::uint8_t line = 0) {
  throw ProgramError{number, place, line};
}

[[noreturn]] void ThrowErrno(int err, Place place, std::uint8_t line = 0) {
  Throw(errors::ErrorNumberFromErrno(err), place, line);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }

  // Returns 0 or the errno of a failed close. EINTR is no failure: Linux
  // has released the descriptor by then, and retrying could close another.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int fd_;
};

int Open(int flags, mode_t mode = 0) {
  return RetryOnEintr([&] { return ::open(kFileName, flags, mode); });
}

// Returns the size of the open file. Only a regular file can be read and
// rewritten in place; a directory, a FIFO or a device is refused.
off_t RequireRegularFile(int fd, Place place) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) ThrowErrno(errno, place);
  if (!S_ISREG(info.st_mode)) Throw(errors::kPathFileAccess, place);
  return info.st_size;
}

ConfigRecord ReadRecord(int fd) {
  ConfigRecord record;
  ItemReader reader;
  const auto buffer = std::make_unique_for_overwrite<ReadBuffer>();
  std::string_view pending;
  bool at_end = false;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const auto item = static_cast<std::uint8_t>(i + 1);
    reader.BeginItem(kFields[i].width);
    ItemReader::Status status = ItemReader::Status::NeedMore;
    for (;;) {
      std::size_t used = 0;
      status = reader.Feed(pending, used);
      pending.remove_prefix(used);
      if (status != ItemReader::Status::NeedMore) break;
      if (at_end) {
        status = reader.Finish();
        break;
      }
      const ssize_t got = RetryOnEintr(
          [&] { return ::read(fd, buffer->bytes, sizeof buffer->bytes); });
      if (got < 0) ThrowErrno(errno, Place::LoadRead, item);
      at_end = got == 0;
      pending = {buffer->bytes, static_cast<std::size_t>(got)};
    }
    if (status == ItemReader::Status::PastEnd) {
      Throw(errors::kInputPastEnd, Place::LoadRead, item);
    }
    record.Field(i) = reader.value();
  }
  return record;
}

// The save's step that failed, with the errno it failed with.
struct Failure {
  int err;
  Place place;
  std::uint8_t line = 0;
};

// An existing file is opened, never created anew, so it keeps its inode,
// owner, mode and links.
int OpenForSave(bool& created) {
  const int fd = Open(O_RDWR | kOpenFlags);
  created = false;
  if (fd >= 0) return fd;
  if (errno != ENOENT) ThrowErrno(errno, Place::SaveOpen);
  const int new_fd = Open(O_RDWR | O_CREAT | kOpenFlags, 0666);
  if (new_fd < 0) {
    Throw(IsOneOf(errno, kCreateRefusals) ? errors::kPathFileAccess
                                          : errors::kTooManyFiles,
          Place::SaveCreate);
  }
  created = true;
  return new_fd;
}

// Reads the first size bytes of the file into bytes, fewer if the file ends
// sooner. Whatever happens, bytes holds only what was really read, since a
// failure writes bytes back.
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

// Writes all of bytes at offset 0 in as few calls as the kernel allows, so
// that a reader meanwhile sees the old content or the new one. On failure,
// failed_at is the offset the failing call began at.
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

std::uint8_t LineAt(const SaveImage& image, std::size_t offset) {
  const auto end =
      std::upper_bound(image.line_ends.begin(), image.line_ends.end(), offset);
  return static_cast<std::uint8_t>(
      std::min<std::size_t>(end - image.line_ends.begin(), kFieldCount - 1) +
      1);
}

int Truncate(int fd, off_t size) {
  return RetryOnEintr([&] { return ::ftruncate(fd, size); }) == 0 ? 0 : errno;
}

int Sync(int fd) {
  return RetryOnEintr([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
}

// Puts the old content back. Best effort: the failure already being
// reported is what the user learns of, whatever happens here.
void Restore(int fd, std::string_view old_bytes, off_t old_size) {
  std::size_t ignored = 0;
  WriteAt(fd, old_bytes, ignored);
  Truncate(fd, old_size);
  Sync(fd);
}

// Every step up to the point where the new content is on disk. Until the
// old tail of a longer file is cut off, the old bytes kept in memory are all
// that a failure needs to undo.
std::optional<Failure> Rewrite(int fd, const SaveImage& image, off_t old_size,
                               std::string& old_bytes, bool& undoable) {
  const std::size_t size = image.bytes.size();
  const auto new_size = static_cast<off_t>(size);
  // Claiming the blocks first makes a full disk fail here, before any old
  // byte is overwritten.
  if (RetryOnEintr([&] {
        return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, new_size);
      }) != 0 &&
      !IsOneOf(errno, kNoPreallocation)) {
    return Failure{errno, Place::SaveReserve};
  }
  const auto covered =
      static_cast<std::size_t>(std::min<off_t>(old_size, new_size));
  if (auto failure = ReadAt(fd, old_bytes, covered)) return failure;
  std::size_t failed_at = 0;
  if (const int err = WriteAt(fd, image.bytes, failed_at)) {
    return Failure{err, Place::SaveWrite, LineAt(image, failed_at)};
  }
  if (const int err = Sync(fd)) return Failure{err, Place::SaveSync};
  if (old_size > new_size) {
    if (const int err = Truncate(fd, new_size)) {
      return Failure{err, Place::SaveTruncate};
    }
    // The old tail is gone now, and only the new content, already on disk,
    // is whole: undoing would leave neither.
    undoable = false;
    if (const int err = Sync(fd)) return Failure{err, Place::SaveSync};
  }
  return std::nullopt;
}

}  // namespace

ConfigRecord LoadConfigFile() {
  FileDescriptor file(Open(O_RDONLY | kOpenFlags));
  if (file.get() < 0) ThrowErrno(errno, Place::LoadOpen);
  RequireRegularFile(file.get(), Place::LoadOpen);
  // Only a hint for a long first line: more read-ahead, nothing else.
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  ConfigRecord record = ReadRecord(file.get());
  if (const int err = file.Close()) ThrowErrno(err, Place::LoadClose);
  return record;
}

void SaveConfig(const FieldTexts& texts) {
  const SaveImage image = BuildSaveImage(texts);
  bool created = false;
  FileDescriptor file(OpenForSave(created));
  const off_t old_size = RequireRegularFile(file.get(), Place::SaveOpen);
  std::string old_bytes;
  bool undoable = true;
  if (const auto failure =
          Rewrite(file.get(), image, old_size, old_bytes, undoable)) {
    // Before a save that had to create the file, there was none.
    if (created) {
      ::unlink(kFileName);
    } else if (undoable) {
      Restore(file.get(), old_bytes, old_size);
    }
    ThrowErrno(failure->err, failure->place, failure->line);
  }
  if (const int err = file.Close()) ThrowErrno(err, Place::SaveClose);
}

}  // namespace config
