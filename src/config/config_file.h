// The thin I/O shell around CALLBACK.CFG: the load procedure's reading,
// SaveConfig, and every byte of the file for the reader that looks past
// the twelve items. Failures throw errors::ProgramError, a file that
// another editor or a program's record lock holds among them.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_record.h"

namespace config {

inline constexpr char kFileName[] = "CALLBACK.CFG";

// The file one run edits, from the load to the save, or only reads. For
// editing, the load opens it once, following a symbolic link there at that
// moment, and keeps it open and locked, so that the save writes the very
// file that was read and a second editor on it is turned away. Readers
// that take no lock, the verifier among them, are never held up.
class ConfigFile {
 public:
  enum class Access : std::uint8_t {
    Edit,  // opened read-write and locked, for the save
    // Opened for reading only, with no lock taken: a file the user cannot
    // write can be read, also beside a running editor. No SaveConfig.
    Read,
  };

  explicit ConfigFile(std::string path, Access access = Access::Edit);
  ~ConfigFile();
  ConfigFile(const ConfigFile&) = delete;
  ConfigFile& operator=(const ConfigFile&) = delete;

  // Reads the twelve items. For editing, a file that could be read but not
  // saved is refused here, with the error its save would meet, so that no
  // edits are made in vain. Pre: called once, before SaveConfig.
  ConfigRecord Load();

  // Rewrites the loaded file from the texts of Text1 to Text12, in place:
  // it keeps its inode, owner, mode and links; a save that fails leaves its
  // bytes as they were; one that returns has the new content on disk. If
  // the name now leads to another file, nothing is written anywhere; if the
  // name is gone, a new file is created there. Pre: Load returned, and the
  // file was opened for editing.
  void SaveConfig(const FieldTexts& texts);

 private:
  std::string path_;
  Access access_;
  int fd_ = -1;
};

// Every byte of the file at path, for a reader that looks past the twelve
// items: opened as a ConfigFile for reading opens it, with no lock and
// nothing written. Throws errors::ProgramError where the load would: at
// LoadOpen, or at LoadRead for the item the bytes read so far had reached.
std::string ReadWholeFile(const std::string& path);

}  // namespace config
