#include "config/config_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/config_writer.h"
#include "config/item_stream.h"
#include "errors/program_error.h"
#include "platform/system_call.h"

namespace config {
namespace {

using errors::Place;
using errors::ProgramError;
using platform::RetryOnEintr;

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

// Filesystems without preallocation still take the write itself. A file
// size limit is the write's to meet too: tmpfs refuses the reservation
// past it already, ext4 does not, and either way the report should name
// the line that crossed it.
constexpr int kLeftToTheWrite[] = {EOPNOTSUPP, ENOSYS, EFBIG};

template <std::size_t N>
bool IsOneOf(int err, const int (&values)[N]) {
  return std::find(std::begin(values), std::end(values), err) !=
         std::end(values);
}

using errors::Cause;

// A refusal of this program's own, with no errno behind it.
[[noreturn]] void Throw(int number, Place place, Cause cause,
                        std::uint8_t line = 0) {
  throw ProgramError{number, place, line, cause};
}

[[noreturn]] void ThrowErrno(int err, Place place, std::uint8_t line = 0) {
  throw ProgramError{errors::ErrorNumberFromErrno(err), place, line,
                     Cause::System, err};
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
  int release() { return std::exchange(fd_, -1); }

  // Returns 0 or the errno of a failed close. EINTR is no failure: Linux
  // has released the descriptor by then, and retrying could close another.
  int Close() {
    const int result = ::close(release());
    return result == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int fd_;
};

int Open(const std::string& path, int flags, mode_t mode = 0) {
  return RetryOnEintr([&] { return ::open(path.c_str(), flags, mode); });
}

// Only a regular file can be read and rewritten in place; a directory, a
// FIFO or a device is refused. Returns the file's mode.
mode_t RequireRegularFile(int fd, Place place) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) ThrowErrno(errno, place);
  if (S_ISDIR(info.st_mode)) {
    throw ProgramError{errors::kPathFileAccess, place, 0, Cause::System,
                       EISDIR};
  }
  if (!S_ISREG(info.st_mode)) {
    Throw(errors::kPathFileAccess, place, Cause::NotRegularFile);
  }
  return info.st_mode;
}

// The file opened for reading only, as a reader that takes no lock needs
// it.
int OpenForReading(const std::string& path) {
  FileDescriptor file(Open(path, O_RDONLY | kOpenFlags));
  if (file.get() < 0) ThrowErrno(errno, Place::LoadOpen);
  RequireRegularFile(file.get(), Place::LoadOpen);
  return file.release();
}

// The file opened read-write, as the save will need it. One that opens for
// reading only is turned away with the error its save would meet; one that
// does not open at all, with the load's own error.
int OpenForEditing(const std::string& path) {
  const int fd = Open(path, O_RDWR | kOpenFlags);
  if (fd >= 0) return fd;
  const int write_error = errno;
  FileDescriptor readable(Open(path, O_RDONLY | kOpenFlags));
  if (readable.get() < 0) ThrowErrno(errno, Place::LoadOpen);
  // A directory opens for reading only: it is the load's to refuse.
  RequireRegularFile(readable.get(), Place::LoadOpen);
  ThrowErrno(write_error, Place::SaveOpen);
}

// Where a lock is refused because another holds one (flock's EWOULDBLOCK
// is EAGAIN).
constexpr int kLockHeld[] = {EAGAIN, EACCES};

// One editor per file, and none beside a program that holds a record lock
// on it. Two locks, each tied to this open file, so that both end with the
// close at the save: flock, which another editor takes, and a write lock
// over the whole file, which programs that lock with fcntl or lockf take
// and see. Only another holder stops the run: a file system that keeps no
// locks (ENOLCK, EOPNOTSUPP, EINVAL) is edited without one.
void LockForEditing(int fd) {
  if (RetryOnEintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0 &&
      IsOneOf(errno, kLockHeld)) {
    Throw(errors::kPermissionDenied, Place::LoadLock, Cause::HeldByEditor);
  }
  struct flock whole_file {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  if (RetryOnEintr([&] { return ::fcntl(fd, F_OFD_SETLK, &whole_file); }) !=
          0 &&
      IsOneOf(errno, kLockHeld)) {
    Throw(errors::kPermissionDenied, Place::LoadLock, Cause::RecordLocked);
  }
}

// A file that no one may write, whatever the permissions let root do: its
// mode says it is not to be changed, so it is refused as the save of a
// read-only file would be.
void RequireWriteBit(mode_t mode) {
  if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    Throw(errors::kPathFileAccess, Place::SaveOpen, Cause::NoWriteBit);
  }
}

// The item that a load reading bytes would have reached: the first one
// they do not end before their last byte.
std::uint8_t ItemReached(std::string_view bytes) {
  ItemStream stream = ItemStream::Over(bytes);
  std::uint8_t item = 1;
  while (item < kFieldCount && stream.Next(kFields[item - 1].width) &&
         stream.consumed() < bytes.size()) {
    ++item;
  }
  return item;
}

ConfigRecord ReadRecord(int fd) {
  const auto buffer = std::make_unique_for_overwrite<ReadBuffer>();
  std::uint8_t item = 0;
  ItemStream stream([&]() -> std::optional<std::string_view> {
    const ssize_t got = RetryOnEintr(
        [&] { return ::read(fd, buffer->bytes, sizeof buffer->bytes); });
    if (got < 0) ThrowErrno(errno, Place::LoadRead, item);
    if (got == 0) return std::nullopt;
    return std::string_view(buffer->bytes, static_cast<std::size_t>(got));
  });
  ConfigRecord record;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    item = static_cast<std::uint8_t>(i + 1);
    if (!stream.Next(kFields[i].width)) {
      Throw(errors::kInputPastEnd, Place::LoadRead, Cause::PastEnd, item);
    }
    record.Field(i) = stream.value();
  }
  return record;
}

// The save's step that failed, with the errno it failed with.
struct Failure {
  int err;
  Place place;
  std::uint8_t line = 0;
};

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
// that a reader meanwhile sees the old content or the new one (but for the
// moment of the copy itself, which no buffered write shields). On failure,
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
      !IsOneOf(errno, kLeftToTheWrite)) {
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

// Whether the name leads to the file open at fd.
bool NameLeadsTo(const std::string& path, int fd) {
  struct stat named {};
  struct stat held {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// The save of a file whose name is gone: a new file of that name, made
// without following a link put there meanwhile, so nothing is written
// through one. A save that fails leaves no file behind, as there was none.
void CreateAnew(const std::string& path, const SaveImage& image) {
  FileDescriptor file(
      Open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, 0666));
  if (file.get() < 0) {
    const int err = errno;
    struct stat named {};
    // The name that stat found nothing behind is still there: a link.
    const Cause cause =
        ::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)
            ? Cause::DanglingLink
            : Cause::System;
    throw ProgramError{errors::CreateErrorNumberFromErrno(err),
                       Place::SaveCreate, 0, cause, err};
  }
  std::string no_old_bytes;
  bool undoable = true;
  if (const auto failure =
          Rewrite(file.get(), image, 0, no_old_bytes, undoable)) {
    // Unless another file has taken the name since.
    if (NameLeadsTo(path, file.get())) ::unlink(path.c_str());
    ThrowErrno(failure->err, failure->place, failure->line);
  }
  if (const int err = file.Close()) ThrowErrno(err, Place::SaveClose);
}

}  // namespace

ConfigFile::ConfigFile(std::string path, Access access)
    : path_(std::move(path)), access_(access) {}

ConfigFile::~ConfigFile() {
  if (fd_ >= 0) ::close(fd_);
}

ConfigRecord ConfigFile::Load() {
  if (access_ == Access::Read) {
    FileDescriptor file(OpenForReading(path_));
    return ReadRecord(file.get());
  }
  FileDescriptor file(OpenForEditing(path_));
  RequireWriteBit(RequireRegularFile(file.get(), Place::LoadOpen));
  LockForEditing(file.get());
  // Only a hint for a long first line: more read-ahead, nothing else.
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  ConfigRecord record = ReadRecord(file.get());
  fd_ = file.release();
  return record;
}

void ConfigFile::SaveConfig(const FieldTexts& texts) {
  const SaveImage image = BuildSaveImage(texts);
  // Closed at the end of the save, and the lock released with it: the run
  // ends right after.
  FileDescriptor file(std::exchange(fd_, -1));
  struct stat named {};
  if (::stat(path_.c_str(), &named) != 0) {
    // Gone altogether, a dangling link included: the loaded file, which
    // nobody can find by that name any more, is left as it is.
    if (errno != ENOENT) ThrowErrno(errno, Place::SaveLookup);
    CreateAnew(path_, image);
    return;
  }
  struct stat held {};
  if (::fstat(file.get(), &held) != 0) ThrowErrno(errno, Place::SaveLookup);
  // Removed and replaced, renamed over, or a link to another file: that
  // file is not this run's to write.
  if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
    Throw(errors::kPathFileAccess, Place::SaveLookup, Cause::NameMoved);
  }
  std::string old_bytes;
  bool undoable = true;
  if (const auto failure =
          Rewrite(file.get(), image, held.st_size, old_bytes, undoable)) {
    if (undoable) Restore(file.get(), old_bytes, held.st_size);
    ThrowErrno(failure->err, failure->place, failure->line);
  }
  if (const int err = file.Close()) ThrowErrno(err, Place::SaveClose);
}

std::string ReadWholeFile(const std::string& path) {
  FileDescriptor file(OpenForReading(path));
  const auto buffer = std::make_unique_for_overwrite<ReadBuffer>();
  std::string bytes;
  for (;;) {
    const ssize_t got = RetryOnEintr([&] {
      return ::read(file.get(), buffer->bytes, sizeof buffer->bytes);
    });
    if (got < 0) ThrowErrno(errno, Place::LoadRead, ItemReached(bytes));
    if (got == 0) return bytes;
    bytes.append(buffer->bytes, static_cast<std::size_t>(got));
  }
}

}  // namespace config
