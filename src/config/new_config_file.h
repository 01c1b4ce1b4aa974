// A file made new beside a name: created under a name of its own in the
// same directory (O_CREAT | O_EXCL | O_NOFOLLOW, so never over a file and
// never through a symbolic link), written and synced there, and given the
// name only once it is whole, the directory synced after. Whoever opens
// the name finds what was there before or the whole new file, never a
// part, and after a power cut the one or the other. --init, the save of a
// name that is gone and the save that replaces the loaded file all make
// their file so.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "config/config_writer.h"
#include "platform/file_descriptor.h"

namespace config {

// Whether the two are of one file: the same device and inode.
inline bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A name in a directory that is held open, so that a file made beside the
// name and the name given to it stay in that one directory, whatever is
// renamed meanwhile.
class Entry {
 public:
  // The directory of path's last component, and that component. Returns 0
  // or the errno of the failed open. A directory this process may search
  // but not read is held all the same, only to name files in.
  int Open(const std::string& path);

  bool is_open() const { return directory_.get() >= 0; }
  int directory() const { return directory_.get(); }
  const std::string& name() const { return name_; }

  // fstatat of the name, following a symbolic link there or not. Returns 0
  // or the errno.
  int Stat(struct stat& info, bool follow) const;

  // Makes the directory's entries durable. file, open on the same file
  // system, stands in for a directory that cannot be read: then that whole
  // file system is synced. Returns 0 or the errno.
  int Sync(int file) const;

 private:
  platform::FileDescriptor directory_;
  bool readable_ = false;
  std::string name_;
};

// The new file, under its own name until it takes the entry's. Failures
// throw errors::ProgramError: making or naming it at SaveCreate, writing
// it at SaveReserve, SaveWrite and SaveSync.
class NewFile {
 public:
  // Creates the file beside entry's name, empty, with mode less the umask.
  // Check error() before anything else.
  NewFile(const Entry& entry, mode_t mode);
  // Removes the file again unless it has taken the name; a file that has
  // taken the file's own name meanwhile is left alone.
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // 0, or the errno of the create that failed: then nothing was made.
  int error() const { return error_; }
  int fd() const { return fd_.get(); }

  // Gives the file the owner, group and mode of the file open at old, and
  // says whether it then holds every attribute a reader could tell apart:
  // those and the same extended attributes, its ACL among them.
  bool TakeAttributesOf(int old, const struct stat& old_info);

  // The image written and synced.
  void Write(const SaveImage& image);

  // Gives the file the entry's name where nothing has it, a dangling link
  // included. False where the name is taken: nothing is changed then.
  bool TakeFreeName();

  // Puts the file in the place of the one held (its fstat) under the
  // entry's name, in one step, and removes that one. False where the name
  // now leads to another file: nothing is changed then. A name that is gone
  // is taken as TakeFreeName takes it.
  bool TakePlaceOf(const struct stat& held);

  // 0 or the errno of a failed close, which the save reports at SaveClose.
  int Close();

 private:
  const Entry& entry_;
  std::string own_name_;
  platform::FileDescriptor fd_;
  int error_ = 0;
  bool named_ = false;
};

enum class Creation : std::uint8_t {
  Created,
  Exists,  // a file of that name is there already, written to not at all
  Link,    // a symbolic link is there, dangling or not; nothing written
};

// Makes the entry's name a new file of image's bytes, with mode 0666 less
// the umask. On any failure, thrown as NewFile throws it, no file of that
// name is left behind.
Creation CreateConfigFile(const Entry& entry, const SaveImage& image);

// The same at path, whose directory is opened for it; a directory that
// cannot be opened fails as the create would, at SaveCreate.
Creation CreateConfigFile(const std::string& path, const SaveImage& image);

}  // namespace config
