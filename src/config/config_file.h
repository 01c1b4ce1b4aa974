// The thin I/O shell around CALLBACK.CFG: the load procedure's reading and
// SaveConfig. Failures throw errors::ProgramError.
#pragma once

#include "config/config_record.h"

namespace config {

inline constexpr char kFileName[] = "CALLBACK.CFG";

// Reads the twelve items of CALLBACK.CFG in the current directory.
ConfigRecord LoadConfigFile();

// Rewrites CALLBACK.CFG from the texts of Text1 to Text12. The file keeps
// its inode, owner, mode and links; a save that fails leaves its bytes as
// they were; one that returns has the new content on disk.
void SaveConfig(const FieldTexts& texts);

}  // namespace config
