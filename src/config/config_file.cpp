#include "config/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/config_writer.h"
#include "config/edit_lock.h"
#include "config/item_stream.h"
#include "config/save_steps.h"
#include "errors/program_error.h"
#include "platform/system_call.h"

namespace config {
namespace {

using errors::Cause;
using errors::Place;
using errors::ProgramError;
using platform::FileDescriptor;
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

// A refusal of this program's own, with no errno behind it.
[[noreturn]] void Throw(int number, Place place, Cause cause,
                        std::uint8_t line = 0) {
  throw ProgramError{number, place, line, cause};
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
  FileDescriptor file(RetryOnEintr(
      [&] { return ::open(path.c_str(), O_RDONLY | kOpenFlags); }));
  if (file.get() < 0) ThrowErrno(errno, Place::LoadOpen);
  RequireRegularFile(file.get(), Place::LoadOpen);
  return file.release();
}

// The file opened read-write, as the save will need it. One that opens for
// reading only is turned away with the error its save would meet; one that
// does not open at all, with the load's own error.
FileDescriptor OpenForEditing(const Entry& entry) {
  const auto open = [&](int flags) {
    return RetryOnEintr([&] {
      return ::openat(entry.directory(), entry.name().c_str(),
                      flags | kOpenFlags);
    });
  };
  FileDescriptor file(open(O_RDWR));
  if (file.get() >= 0) return file;
  const int write_error = errno;
  FileDescriptor readable(open(O_RDONLY));
  if (readable.get() < 0) ThrowErrno(errno, Place::LoadOpen);
  // A directory opens for reading only: it is the load's to refuse.
  RequireRegularFile(readable.get(), Place::LoadOpen);
  ThrowErrno(write_error, Place::SaveOpen);
}

// Whether the name, a link there followed, leads to the file open at fd.
bool NameLeadsTo(const Entry& entry, int fd) {
  struct stat named {};
  struct stat held {};
  return entry.Stat(named, /*follow=*/true) == 0 && ::fstat(fd, &held) == 0 &&
         SameFile(named, held);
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

// The entry of the loaded file's own name, which a new file can take:
// the name itself, or where it is a symbolic link, the name it leads to,
// so that the link stays as the user made it and the file it leads to is
// replaced whole. nullptr where neither holds the file (a link through
// which the path can no longer be resolved).
const Entry* OwnEntry(const Entry& name, Entry& link_target,
                      const std::string& path, int fd) {
  struct stat held {};
  struct stat there {};
  if (::fstat(fd, &held) != 0 || name.Stat(there, /*follow=*/false) != 0) {
    return nullptr;
  }
  if (SameFile(there, held)) return &name;
  if (!S_ISLNK(there.st_mode)) return nullptr;
  const std::unique_ptr<char, decltype(&std::free)> resolved(
      ::realpath(path.c_str(), nullptr), &std::free);
  if (resolved == nullptr || link_target.Open(resolved.get()) != 0 ||
      link_target.Stat(there, /*follow=*/false) != 0 ||
      !SameFile(there, held)) {
    return nullptr;
  }
  return &link_target;
}

// Where the directory refuses this process a new file: the save is then
// made in place, as the file itself may still be written.
constexpr int kDirectoryRefuses[] = {EACCES, EPERM};

// The save by a new file that takes the name in one step. False where the
// new file cannot stand in for the old one unnoticed (the directory takes
// no new file from this process, or the owner, group, mode or extended
// attributes cannot be given to it): then nothing has been changed.
bool SaveByReplacing(const Entry& entry, int old, const struct stat& held,
                     const SaveImage& image) {
  // Readable by the owner only until it holds the old file's mode.
  NewFile file(entry, 0600);
  if (const int err = file.error()) {
    if (std::find(std::begin(kDirectoryRefuses), std::end(kDirectoryRefuses),
                  err) != std::end(kDirectoryRefuses)) {
      return false;
    }
    throw ProgramError{errors::CreateErrorNumberFromErrno(err),
                       Place::SaveCreate, 0, Cause::System, err};
  }
  if (!file.TakeAttributesOf(old, held)) return false;
  file.Write(image);
  // Checked and done in one step, under the lock: the name must still lead
  // to the loaded file.
  if (!file.TakePlaceOf(held)) {
    Throw(errors::kPathFileAccess, Place::SaveLookup, Cause::NameMoved);
  }
  if (const int err = entry.Sync(file.fd())) ThrowErrno(err, Place::SaveSync);
  if (const int err = file.Close()) ThrowErrno(err, Place::SaveClose);
  return true;
}

int Truncate(int fd, off_t size) {
  return RetryOnEintr([&] { return ::ftruncate(fd, size); }) == 0 ? 0 : errno;
}

// Puts the old content back. Best effort: the failure already being
// reported is what the user learns of, whatever happens here.
void Restore(int fd, std::string_view old_bytes, off_t old_size) {
  std::size_t ignored = 0;
  WriteAt(fd, old_bytes, ignored);
  Truncate(fd, old_size);
  SyncFile(fd);
}

// Every step of the save in place up to the point where the new content is
// on disk. Until the old tail of a longer file is cut off, the old bytes
// kept in memory are all that a failure needs to undo.
std::optional<Failure> RewriteInPlace(int fd, const SaveImage& image,
                                      off_t old_size, bool& undoable) {
  const auto new_size = static_cast<off_t>(image.bytes.size());
  if (auto failure = Reserve(fd, image.bytes.size())) return failure;
  if (auto failure = WriteImage(fd, image)) return failure;
  if (auto failure = SyncFile(fd)) return failure;
  if (old_size > new_size) {
    if (const int err = Truncate(fd, new_size)) {
      return Failure{err, Place::SaveTruncate};
    }
    // The old tail is gone now, and only the new content, already on disk,
    // is whole: undoing would leave neither.
    undoable = false;
    if (auto failure = SyncFile(fd)) return failure;
  }
  return std::nullopt;
}

// The save of a file whose name is gone: a new file of that name, made
// without following a link put there meanwhile, so nothing is written
// through one. A save that fails leaves no file behind, as there was none.
void CreateAnew(const Entry& entry, const SaveImage& image) {
  switch (CreateConfigFile(entry, image)) {
    case Creation::Created:
      return;
    case Creation::Link:
      // The name that the lookup found nothing behind: a dangling link.
      throw ProgramError{errors::kPathFileAccess, Place::SaveCreate, 0,
                         Cause::DanglingLink, EEXIST};
    case Creation::Exists:
      break;
  }
  throw ProgramError{errors::kPathFileAccess, Place::SaveCreate, 0,
                     Cause::System, EEXIST};
}

}  // namespace

ConfigFile::ConfigFile(std::string path, Access access,
                       std::chrono::milliseconds lock_wait)
    : path_(std::move(path)), access_(access), lock_wait_(lock_wait) {}

ConfigRecord ConfigFile::Load() {
  if (access_ == Access::Read) {
    file_ = FileDescriptor(OpenForReading(path_));
    return ReadRecord(file_.get());
  }
  if (const int err = entry_.Open(path_)) ThrowErrno(err, Place::LoadOpen);
  const auto deadline = std::chrono::steady_clock::now() + lock_wait_;
  for (;;) {
    FileDescriptor file = OpenForEditing(entry_);
    RequireWriteBit(RequireRegularFile(file.get(), Place::LoadOpen));
    LockForEditing(file.get(), deadline);
    // The lock is had, but perhaps on a file that another editor's save
    // has put a new one in the place of while this load waited: that one,
    // under the name now, is the file to edit.
    if (NameLeadsTo(entry_, file.get())) {
      file_ = std::move(file);
      break;
    }
  }
  replaceable_ = OwnEntry(entry_, link_target_, path_, file_.get());
  // Only a hint for a long first line: more read-ahead, nothing else.
  ::posix_fadvise(file_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return ReadRecord(file_.get());
}

SaveOutcome ConfigFile::SaveConfig(const FieldTexts& texts) {
  const SaveImage image = BuildSaveImage(texts);
  // Closed at the end of the save, and the lock released with it: the run
  // ends right after.
  FileDescriptor file = std::move(file_);
  struct stat named {};
  if (const int err = entry_.Stat(named, /*follow=*/true)) {
    // Gone altogether, a dangling link included: the loaded file, which
    // nobody can find by that name any more, is left as it is.
    if (err != ENOENT) ThrowErrno(err, Place::SaveLookup);
    CreateAnew(entry_, image);
    return SaveOutcome::Written;
  }
  struct stat held {};
  if (::fstat(file.get(), &held) != 0) ThrowErrno(errno, Place::SaveLookup);
  // Removed and replaced, renamed over, or a link to another file: that
  // file is not this run's to write.
  if (!SameFile(named, held)) {
    Throw(errors::kPathFileAccess, Place::SaveLookup, Cause::NameMoved);
  }
  const auto old_size = static_cast<std::size_t>(held.st_size);
  std::string old_bytes;
  if (auto failure = ReadAt(file.get(), old_bytes,
                            std::min(old_size, image.bytes.size()))) {
    ThrowFailure(*failure);
  }
  if (old_size == image.bytes.size() && old_bytes == image.bytes) {
    return SaveOutcome::Unchanged;
  }
  // A second link would keep the old bytes under its name.
  if (held.st_nlink == 1 && replaceable_ != nullptr &&
      SaveByReplacing(*replaceable_, file.get(), held, image)) {
    return SaveOutcome::Written;
  }
  bool undoable = true;
  if (const auto failure =
          RewriteInPlace(file.get(), image, held.st_size, undoable)) {
    if (undoable) Restore(file.get(), old_bytes, held.st_size);
    ThrowFailure(*failure);
  }
  if (const int err = file.Close()) ThrowErrno(err, Place::SaveClose);
  return SaveOutcome::Written;
}

SaveOutcome ConfigFile::WouldSave(const FieldTexts& texts) const {
  const SaveImage image = BuildSaveImage(texts);
  struct stat held {};
  if (::fstat(file_.get(), &held) != 0) ThrowErrno(errno, Place::SaveLookup);
  if (static_cast<std::size_t>(held.st_size) != image.bytes.size()) {
    return SaveOutcome::Written;
  }
  std::string bytes;
  if (auto failure = ReadAt(file_.get(), bytes, image.bytes.size())) {
    ThrowFailure(*failure);
  }
  return bytes == image.bytes ? SaveOutcome::Unchanged : SaveOutcome::Written;
}

std::string ConfigFile::HeldBytes() const {
  struct stat held {};
  if (::fstat(file_.get(), &held) != 0) ThrowErrno(errno, Place::LoadRead);
  std::string bytes;
  if (auto failure =
          ReadAt(file_.get(), bytes, static_cast<std::size_t>(held.st_size))) {
    ThrowErrno(failure->err, Place::LoadRead, ItemReached(bytes));
  }
  return bytes;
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
