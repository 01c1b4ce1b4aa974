// The thin I/O shell around CALLBACK.CFG: the load procedure's reading,
// SaveConfig, and every byte of the file for the reader that looks past
// the twelve items. Failures throw errors::ProgramError, a file that
// another editor or a program's record lock holds among them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "config/config_record.h"
#include "config/new_config_file.h"
#include "platform/file_descriptor.h"

namespace config {

inline constexpr char kFileName[] = "CALLBACK.CFG";

// What a save did: nothing where the file already held its bytes (the
// file, its inode and its times untouched), or wrote them.
enum class SaveOutcome : std::uint8_t { Unchanged, Written };

// The file one run edits, from the load to the save, or only reads. For
// editing, the load opens the directory that holds the name and, through
// it, the file, following a symbolic link there at that moment, and keeps
// both open and the file locked, so that the save writes the very file
// that was read and a second editor on it is turned away. Readers that
// take no lock, the verifier among them, are never held up, and never
// find a save half done.
class ConfigFile {
 public:
  enum class Access : std::uint8_t {
    Edit,  // opened read-write and locked, for the save
    // Opened for reading only, with no lock taken: a file the user cannot
    // write can be read, also beside a running editor. No SaveConfig.
    Read,
  };

  // lock_wait: how long the load of a file to edit waits while another
  // holds its lock, before it is refused; none by default.
  explicit ConfigFile(std::string path, Access access = Access::Edit,
                      std::chrono::milliseconds lock_wait = {});
  ConfigFile(const ConfigFile&) = delete;
  ConfigFile& operator=(const ConfigFile&) = delete;

  // Reads the twelve items. For editing, a file that could be read but not
  // saved is refused here, with the error its save would meet, so that no
  // edits are made in vain; and where another editor's save puts a new
  // file under the name while this load waits for the lock, the load takes
  // that one, so that no save is lost. Pre: called once, before
  // SaveConfig.
  ConfigRecord Load();

  // Rewrites the loaded file from the texts of Text1 to Text12. Where the
  // file already holds those bytes, writes nothing. Else, where a new file
  // can take the name with everything a reader could tell apart (the one
  // link, owner, group, mode, ACL and extended attributes), the new bytes
  // go into a new file beside it, which then takes the name in one step:
  // a reader finds the old file or the new one, whole. Where not, the file
  // is rewritten in place, keeping its inode, owner, mode and links. A save
  // that fails leaves the old file as it was; one that returns has the new
  // content on disk. If the name now leads to another file, nothing is
  // written anywhere; if the name is gone, a new file is created there.
  // Pre: Load returned, and the file was opened for editing.
  SaveOutcome SaveConfig(const FieldTexts& texts);

  // What SaveConfig of texts would do to the loaded file's bytes as they
  // are now, with nothing written: Unchanged where they already are the
  // image BuildSaveImage(texts) makes. Pre: Load returned, and no
  // SaveConfig was made.
  SaveOutcome WouldSave(const FieldTexts& texts) const;

  // Every byte the loaded file holds now, read through the file the load
  // opened, never by its name again: what the load read, past the twelve
  // items too. Throws errors::ProgramError at LoadRead, as ReadWholeFile
  // does. Pre: Load returned, and no SaveConfig was made.
  std::string HeldBytes() const;

 private:
  std::string path_;
  Access access_;
  std::chrono::milliseconds lock_wait_;
  platform::FileDescriptor file_;
  // For editing: the name, in the directory opened at the load.
  Entry entry_;
  // Where a symbolic link had the name at the load: the file's own name,
  // in its own directory.
  Entry link_target_;
  // The entry a new file would take the place of the loaded one in;
  // nullptr where none can.
  const Entry* replaceable_ = nullptr;
};

// Every byte of the file at path, for a reader that looks past the twelve
// items: opened as a ConfigFile for reading opens it, with no lock and
// nothing written. Throws errors::ProgramError where the load would: at
// LoadOpen, or at LoadRead for the item the bytes read so far had reached.
std::string ReadWholeFile(const std::string& path);

}  // namespace config
