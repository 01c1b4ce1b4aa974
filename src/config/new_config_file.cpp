#include "config/new_config_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>

#include "config/save_steps.h"
#include "errors/program_error.h"
#include "platform/extended_attributes.h"
#include "platform/system_call.h"

namespace config {
namespace {

using errors::Cause;
using errors::Place;
using errors::ProgramError;
using platform::RetryOnEintr;

[[noreturn]] void ThrowCreate(int err) {
  throw ProgramError{errors::CreateErrorNumberFromErrno(err), Place::SaveCreate,
                     0, Cause::System, err};
}

// A name of the file's own beside name, hidden and telling whose it is, so
// that one a killed run leaves behind is recognised: ".CALLBACK.CFG.k3x9qa".
// Cut so that it stays within a name's 255 bytes.
std::string OwnNameBeside(std::string_view name, unsigned attempt) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  auto mix = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  mix ^= (static_cast<std::uint64_t>(::getpid()) << 32) ^ (attempt * 0x9E37u);
  std::string own(1, '.');
  own.append(name.substr(0, 240));
  own += '.';
  for (int i = 0; i < 6; ++i) {
    own += kDigits[mix % 36];
    mix = mix / 36 ^ (mix << 17);
  }
  return own;
}

// Tries enough names that only a directory that refuses every one fails.
constexpr unsigned kNameAttempts = 100;

// What holds the entry's name, if anything: a file or a symbolic link.
std::optional<Creation> Occupant(const Entry& entry) {
  struct stat there {};
  if (entry.Stat(there, /*follow=*/false) != 0) return std::nullopt;
  return S_ISLNK(there.st_mode) ? Creation::Link : Creation::Exists;
}

// Where renameat2 has no such flag on this file system.
bool RenameFlagUnsupported(int err) { return err == EINVAL || err == ENOSYS; }

}  // namespace

int Entry::Open(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                             : path.substr(0, slash);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  int fd = RetryOnEintr([&] {
    return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  readable_ = fd >= 0;
  if (fd < 0 && errno == EACCES) {
    fd = RetryOnEintr([&] {
      return ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    });
  }
  if (fd < 0) return errno;
  directory_ = platform::FileDescriptor(fd);
  return 0;
}

int Entry::Stat(struct stat& info, bool follow) const {
  return ::fstatat(directory(), name_.c_str(), &info,
                   follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0
             ? 0
             : errno;
}

int Entry::Sync(int file) const {
  const int result = RetryOnEintr(
      [&] { return readable_ ? ::fsync(directory()) : ::syncfs(file); });
  return result == 0 ? 0 : errno;
}

NewFile::NewFile(const Entry& entry, mode_t mode) : entry_(entry) {
  for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
    own_name_ = OwnNameBeside(entry_.name(), attempt);
    const int fd = RetryOnEintr([&] {
      return ::openat(
          entry_.directory(), own_name_.c_str(),
          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    });
    if (fd >= 0) {
      fd_ = platform::FileDescriptor(fd);
      return;
    }
    error_ = errno;
    if (error_ != EEXIST) return;
  }
}

NewFile::~NewFile() {
  if (fd_.get() < 0 || named_) return;
  struct stat mine {};
  struct stat named {};
  if (::fstat(fd_.get(), &mine) == 0 &&
      ::fstatat(entry_.directory(), own_name_.c_str(), &named,
                AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(mine, named)) {
    ::unlinkat(entry_.directory(), own_name_.c_str(), 0);
  }
}

bool NewFile::TakeAttributesOf(int old, const struct stat& old_info) {
  const int fd = fd_.get();
  struct stat made {};
  if (::fstat(fd, &made) != 0) return false;
  // The owner first: a change of owner clears the set-user-ID and
  // set-group-ID bits, which the mode then gives back.
  if ((made.st_uid != old_info.st_uid || made.st_gid != old_info.st_gid) &&
      ::fchown(fd, old_info.st_uid, old_info.st_gid) != 0) {
    return false;
  }
  if (::fchmod(fd, old_info.st_mode & 07777) != 0 || ::fstat(fd, &made) != 0) {
    return false;
  }
  // A set-group-ID bit that this process may not give is dropped quietly.
  if (made.st_uid != old_info.st_uid || made.st_gid != old_info.st_gid ||
      (made.st_mode & 07777) != (old_info.st_mode & 07777)) {
    return false;
  }
  // Those the directory gave the new file (its default ACL, a security
  // label) count as well: only the same set on both will do.
  const auto old_attributes = platform::ReadExtendedAttributes(old);
  const auto new_attributes = platform::ReadExtendedAttributes(fd);
  return old_attributes && new_attributes && *old_attributes == *new_attributes;
}

void NewFile::Write(const SaveImage& image) {
  std::optional<Failure> failure = Reserve(fd_.get(), image.bytes.size());
  if (!failure) failure = WriteImage(fd_.get(), image);
  if (!failure) failure = SyncFile(fd_.get());
  if (failure) ThrowFailure(*failure);
}

bool NewFile::TakeFreeName() {
  const int directory = entry_.directory();
  const char* own = own_name_.c_str();
  const char* name = entry_.name().c_str();
  if (::renameat2(directory, own, directory, name, RENAME_NOREPLACE) == 0) {
    named_ = true;
    return true;
  }
  if (errno == EEXIST) return false;
  if (!RenameFlagUnsupported(errno)) ThrowCreate(errno);
  // A second link fails on any name that is there, as the rename would, and
  // the file's own name then goes.
  if (::linkat(directory, own, directory, name, 0) != 0) {
    if (errno == EEXIST) return false;
    ThrowCreate(errno);
  }
  named_ = true;
  ::unlinkat(directory, own, 0);
  return true;
}

bool NewFile::TakePlaceOf(const struct stat& held) {
  const int directory = entry_.directory();
  const char* own = own_name_.c_str();
  const char* name = entry_.name().c_str();
  if (::renameat2(directory, own, directory, name, RENAME_EXCHANGE) != 0) {
    if (errno == ENOENT) return TakeFreeName();
    if (!RenameFlagUnsupported(errno)) ThrowCreate(errno);
    // Without the exchange, the name is looked at first; what another
    // program renames there in the moment between is replaced.
    struct stat there {};
    if (entry_.Stat(there, /*follow=*/false) != 0 || !SameFile(there, held)) {
      return false;
    }
    if (::renameat(directory, own, directory, name) != 0) ThrowCreate(errno);
    named_ = true;
    return true;
  }
  // The own name now holds what the name held. Anything but the held file
  // is put back as it was.
  struct stat displaced {};
  if (::fstatat(directory, own, &displaced, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(displaced, held)) {
    if (::renameat2(directory, own, directory, name, RENAME_EXCHANGE) != 0) {
      ThrowCreate(errno);
    }
    return false;
  }
  named_ = true;
  // Left behind only if this fails, under the own name: the old bytes, as
  // a killed run would leave them.
  ::unlinkat(directory, own, 0);
  return true;
}

int NewFile::Close() { return fd_.Close(); }

Creation CreateConfigFile(const Entry& entry, const SaveImage& image) {
  if (const auto there = Occupant(entry)) return *there;
  NewFile file(entry, 0666);
  if (file.error() != 0) ThrowCreate(file.error());
  struct stat made {};
  if (::fstat(file.fd(), &made) != 0) ThrowCreate(errno);
  file.Write(image);
  // Taken between the look and the rename.
  if (!file.TakeFreeName()) return Occupant(entry).value_or(Creation::Exists);
  std::optional<Failure> failure;
  if (const int err = entry.Sync(file.fd()))
    failure = Failure{err, Place::SaveSync};
  if (!failure) {
    if (const int err = file.Close()) failure = Failure{err, Place::SaveClose};
  }
  if (failure) {
    // A name that might not outlast a power cut is taken back, unless
    // another file has it by now.
    struct stat named {};
    if (entry.Stat(named, /*follow=*/false) == 0 && SameFile(made, named)) {
      ::unlinkat(entry.directory(), entry.name().c_str(), 0);
    }
    ThrowFailure(*failure);
  }
  return Creation::Created;
}

Creation CreateConfigFile(const std::string& path, const SaveImage& image) {
  Entry entry;
  if (const int err = entry.Open(path)) ThrowCreate(err);
  return CreateConfigFile(entry, image);
}

}  // namespace config
