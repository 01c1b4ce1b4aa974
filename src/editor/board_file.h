// The file a command without the form writes: opened for editing with a
// moment's wait for another writer, and what a save of given texts would
// do to it. The one place the commands meet the save's interface.
#pragma once

#include <chrono>
#include <string>

#include "config/config_file.h"
#include "config/config_record.h"
#include "config/new_config_file.h"

namespace editor {

// path's file, for editing (locked, another writer's lock waited for up to
// wait) or, for a look that writes nothing, for reading without a lock.
config::ConfigFile OpenBoardFile(const std::string& path, bool edit,
                                 std::chrono::milliseconds wait);

// What the save of texts would do, worked out without writing.
struct SavePreview {
  std::string held;   // the bytes the file holds
  std::string image;  // the bytes the save would leave there
  bool Writes() const { return held != image; }
};

// Pre: file, opened as OpenBoardFile opens path, has loaded.
SavePreview PreviewSave(const config::ConfigFile& file, const std::string& path,
                        const config::FieldTexts& texts);

// A new file at path holding bytes, as config::CreateConfigFile makes it,
// another writer's lock waited for up to wait.
config::Creation CreateBoardFile(const std::string& path,
                                 std::string_view bytes,
                                 std::chrono::milliseconds wait);

}  // namespace editor
